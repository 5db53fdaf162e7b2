// linampd: the terminal's session without a window, for a computer beside the
// amplifier. It connects by itself, connects again after a link loss, and
// serves the web view only; SIGTERM or SIGINT ends it cleanly.
#include <csignal>
#include <iostream>
#include <mutex>

#include "platform/UserDirs.h"
#include "session/TerminalSession.h"
#include "settings/QSettingsBackend.h"
#include "ui/web/WebView.h"
#include "ui/web/linampd/DaemonLoop.h"
#include "ui/web/linampd/DaemonOptions.h"
#include "ui/web/linampd/DaemonTarget.h"
#include "ui/web/linampd/DaemonView.h"
#include "ui/web/linampd/Reconnect.h"

namespace linamp {
namespace {

std::mutex g_logLock;

// The server's thread logs too: one line at a time.
void Log(const std::string& line) {
    std::lock_guard lock(g_logLock);
    std::cerr << "linampd: " << line << std::endl;
}

// The URL without its token: the token is never logged.
std::string Shown(const std::string& url) {
    return url.substr(0, url.find('?'));
}

int RunDaemon(const DaemonOptions& options) {
    const std::string configDir = KavroConfigDirectory();
    if (configDir.empty() || !MakeDirectories(configDir)) {
        Log("no folder for the settings and the token (set HOME or XDG_CONFIG_HOME)");
        return 1;
    }
    const ProgramProfile& profile =
        options.link == LinkKind::Usb ? UsbProfile() : SerialProfile();
    if (options.simulatedUsb)
        Log("--simulated-usb: the simulated devices of ampsim --usb are in use, no real FTDI "
            "device is opened");

    MainThreadQueue queue;
    DaemonLoop loop(queue);
    std::unique_ptr<ConnectTarget> target = MakeDaemonTarget(options, Log);
    std::unique_ptr<SettingsBackend> settings = MakeQSettingsBackend(configDir + "/linampd.conf");
    WebView* web = nullptr;
    DaemonView view(Log, [&web](const std::string& text) {
        if (web) web->Notice(text);
    });
    SessionDeps deps{profile, queue, *target, *settings, view};
    deps.note = Log;
    TerminalSession session(deps);
    ApplyDaemonDevice(options, session.EditSettings());
    session.SettingsChanged();

    WebOptions webOptions;
    webOptions.address = options.address.value_or(session.Settings().webAddress);
    webOptions.port = options.port.value_or(static_cast<std::uint16_t>(session.Settings().webPort));
    webOptions.tokenDir = configDir;
    webOptions.program = "linampd";
    webOptions.certFile = options.certFile;
    webOptions.keyFile = options.keyFile;
    WebView webView(session, queue, webOptions, Log);
    if (const std::string why = webView.Start(); !why.empty()) {
        Log("the web view can't be served: " + why);
        return 1;
    }
    web = &webView;
    Log("web view on " + Shown(webView.Url()) + " (token in " + configDir +
        "/linampd.web-token)");
    if (!webView.Loopback())
        Log("the web view listens beyond this computer: reach it through a VPN or TLS only");

    Reconnect reconnect;
    bool noticeShown = false;
    for (;;) {
        view.RunLater();
        const ConnectionState state = session.State();
        const Reconnect::Step step =
            reconnect.Observe(state, Reconnect::Clock::now(), session.Panels().device);
        if (!step.log.empty()) Log(step.log);
        if (state == ConnectionState::Online) {
            // Online again: the next failure is news, and the page's notice goes.
            view.ForgetLastBox();
            if (noticeShown) webView.Notice("");
            noticeShown = false;
        } else {
            noticeShown = true;
        }
        if (step.connect) {
            session.Connect();
            continue;
        }
        if (view.LaterPending()) continue;
        if (!loop.Wait(reconnect.Due())) break;
    }

    Log(std::string("ending (") + (loop.EndSignal() == SIGINT ? "SIGINT" : "SIGTERM") + ")");
    web = nullptr;
    webView.Stop();
    while (!session.RequestClose()) {
        // Only a firmware update holds the close back, and none starts here;
        // served all the same until it lets go.
        loop.Wait(Reconnect::Clock::now() + std::chrono::milliseconds(100));
    }
    return 0;
}

}  // namespace
}  // namespace linamp

int main(int argc, char** argv) {
    const linamp::DaemonCommandLine command =
        linamp::ReadDaemonCommandLine(argc, argv, std::cout, std::cerr);
    if (!command.options) return command.status;
    try {
        return linamp::RunDaemon(*command.options);
    } catch (const std::exception& e) {
        linamp::Log(std::string("ended by an error: ") + e.what());
        return 1;
    }
}
