#pragma once
// The modal dialogs of the front end that need no link: the About box and
// the COM port dialog.

#include <windows.h>

#include <memory>
#include <string>

#include "profile/ProgramProfile.h"
#include "session/NetworkPortLines.h"
#include "ui/win32/Win32Ui.h"

namespace linamp::win32 {

// THelpDlg: the program, its subtitle, the version and a note on the link.
class THelpDlg : public ModalDialog {
public:
    THelpDlg(const ProgramProfile& profile, std::string note);

protected:
    void Build() override;
    bool Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    const ProgramProfile& profile_;
    std::string note_;
    HFONT nameFont_ = nullptr, boldFont_ = nullptr;
    HWND picture_ = nullptr;
};

// The Help menu's keyboard and mouse page: the session's text in a
// read-only edit, in a fixed-pitch font for its columns.
class TKeysHelpDlg : public ModalDialog {
public:
    explicit TKeysHelpDlg(const ProgramProfile& profile);
    static constexpr int kTextId = 110;

protected:
    void Build() override;
    bool Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    std::wstring text_;
    HFONT fixedFont_ = nullptr;
};

// TdlgCom: the COM port, 0 (none) to 256, chosen with a scroll bar. Under
// it the device the number opens, and for a port on the network its address
// and whether its server answers (found off the GUI thread).
class TdlgCom : public ModalDialog {
public:
    TdlgCom();
    ~TdlgCom() override;
    static constexpr int kDeviceId = 103, kDeviceStateId = 104;
    // Starts from port (brought into 0..256); the port chosen on OK.
    bool Choose(HINSTANCE instance, HWND owner, int& port);

protected:
    void Build() override;
    bool Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    void sbSetChange();
    int Position() const;

    int start_ = 0;
    int chosen_ = 0;
    HWND sbSet_ = nullptr, stReadout_ = nullptr, stDevice_ = nullptr, stDeviceState_ = nullptr;
    // While the dialog is up; its answers come as a posted message.
    std::unique_ptr<NetworkPortLines> network_;
    HFONT readoutFont_ = nullptr, smallFont_ = nullptr;
    HBRUSH black_ = nullptr;
};

// The next scroll position for a horizontal scroll bar's request; what the
// COM port dialog's bar does with each request.
int ScrollTo(int position, int request, int trackPosition, int max, int largeStep);

// Draws the program's picture: a small front panel (the About box, the icon).
void DrawPanelPicture(HDC dc, const RECT& area);
// The program's icon at size x size pixels, from the same picture.
HICON MakeProgramIcon(int size);
// The program's icon resource at size x size (its nearest image scaled), or
// drawn by MakeProgramIcon in a program without one. The caller destroys it.
HICON ProgramIcon(HINSTANCE instance, int size);
// The icon resource for a window class: the system's to keep; null without one.
HICON ClassIcon(HINSTANCE instance, int size);

}  // namespace linamp::win32
