#pragma once
// The simulator program and a main window on the program link that reaches
// it: Linamp_232 over a pseudo-terminal found through the simulator's comN
// link, or Linamp_USB on the simulated FTDI device; or Linamp_232 over the
// network, through a port entry naming `ampsim --rfc2217` or Debian's ser2net
// in front of `ampsim --pty --pace`. Both sides live in a
// folder of their own (their XDG_CONFIG_HOME and XDG_RUNTIME_DIR). The test
// thread is the main thread: every wait serves the window's events and
// hand-offs, and has a deadline.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DisplayTexts.h"
#include "FakeDialogs.h"
#include "GuiFixture.h"
#include "Ser2netProcess.h"
#include "SimProcess.h"
#include "link/usb/FtdiApi.h"

namespace linamp {
class ProgramLink;
}

namespace linamp::test {

enum class Transport { Pty, Usb, Rfc2217, Ser2net };

// The 40 characters of a screen row; codes past the ASCII range read '#'.
std::string ScreenRow(const ScreenFrame& frame, int row);

class SimFixture {
public:
    static constexpr int kCom = 7;                    // the simulator's comN, Linamp_232's port
    static constexpr const char* kSerial = "AMP01";   // the simulated USB device

    struct WindowOptions {
        std::chrono::milliseconds identificationWait{20};
        std::chrono::milliseconds pulseLength{50};
        int comId = kCom;
        bool idEnable = false;
        std::string id{};
        // Linamp_USB's driver; none: the simulated devices in Home().
        std::unique_ptr<FtdiApi> ftdi{};
    };

    explicit SimFixture(Transport transport);
    // The window first (every thread joined), then the simulators, then the folder.
    ~SimFixture();
    SimFixture(const SimFixture&) = delete;
    SimFixture& operator=(const SimFixture&) = delete;

    Transport Kind() const { return transport_; }
    const ProgramProfile& Profile() const;
    const std::filesystem::path& Home() const { return home_; }

    // ampsim --pty --com kCom, ampsim --usb serial, ampsim --rfc2217 or ampsim
    // --pty behind ser2net (each with comN naming it); received frames go to
    // LogOf(serial).
    SimProcess& StartSim(std::vector<std::string> extra = {}, const std::string& serial = kSerial);
    SimProcess& Sim() { return *sims_.back(); }  // the one started last
    // A console command to the last simulator; the first answer line that
    // starts with `answer` or is an error ("" when none came in time).
    std::string Console(const std::string& command, const std::string& answer = "ok");
    // Ends every simulator as Ctrl+C does: the pty and its comN link, or the
    // device's socket, go away and stay away.
    void StopSims();
    // Ser2net: the server in front of the simulator.
    Ser2netProcess& Ser2net() { return *ser2net_; }
    std::filesystem::path LogOf(const std::string& serial = kSerial) const;
    // What a simulator received, one frame a line ("command 80 query"), no times.
    std::vector<std::string> Logged(const std::string& serial = kSerial) const;
    int Count(const std::string& prefix, const std::string& serial = kSerial) const;

    // A shown main window on the transport's program link (any previous one is closed).
    FormFixture& Window(WindowOptions options);
    FormFixture& Window();
    FormFixture& Form() { return *window_; }
    ProgramLink& Link() { return *link_; }
    // The boxes the window has shown, oldest first.
    const std::vector<FakeDialogs::Box>& Boxes() const { return window_->dialogs.boxes; }
    // The USB ID dialog's own boxes.
    FakeDialogs& LinkDialogs() { return linkDialogs_; }
    // The update's texts on the display, recorded since Window().
    DisplayTexts& Texts() { return *texts_; }

    // A package of `blocks` blocks in Home(); magic scrambled for the key when given.
    std::string WritePackage(int blocks, std::optional<std::uint8_t> scrambleKey = {});
    // Runs the Firmware update command on path; true once the update is over
    // (no worker, not updating).
    bool RunUpdate(const std::string& path, int ms = 20000);

    // Closes the window; true when every thread has been joined and the link is closed.
    bool CloseWindow();

private:
    const Transport transport_;
    std::filesystem::path home_;
    void WriteNetworkEntry(const std::string& hostPort);

    std::vector<std::unique_ptr<SimProcess>> sims_;
    std::unique_ptr<Ser2netProcess> ser2net_;
    FakeDialogs linkDialogs_;
    std::unique_ptr<ProgramLink> link_;
    std::unique_ptr<FormFixture> window_;
    std::unique_ptr<DisplayTexts> texts_;
    static inline int counter_ = 0;
};

}  // namespace linamp::test
