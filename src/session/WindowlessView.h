#pragma once
// A view with no window (linampd, benchmarks, tests of another front end):
// nothing is drawn, a question is answered No, no file or dialog is asked
// for. What it does with a box and with jobs for later is its own.

#include "session/TerminalView.h"

namespace linamp {

class WindowlessView : public TerminalView {
public:
    void ShowDisplay(const LcdBitmap&) override {}
    void ShowPanels(const SessionPanels&) override {}
    void ShowActions(const ActionStates&, bool) override {}
    void ShowKeypads() override {}
    void ShowWait(const WaitState&) override {}
    void PlaceWaitWindow() override {}
    void RequestAttention() override {}
    bool AskYesNo(const std::string&) override { return false; }
    std::string AskOpenFile(const std::string&, const std::string&) override { return {}; }
    std::string AskSaveFile(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void RunConnectionDialog() override {}
    void ShowModal(bool) override {}
    bool KeypadShown(Pad) const override { return false; }
    void RaiseKeypad(Pad) override {}
    void CloseNow() override {}
};

}  // namespace linamp
