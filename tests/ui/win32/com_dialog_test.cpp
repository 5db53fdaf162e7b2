// The COM port dialog of Linamp_232.exe on a port entry: a port on the network
// shows its address and what a connect to its server found, told after the
// fact, as the Linux dialog words it; a number without an entry shows the
// serial port it opens.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "TempAppData.h"
#include "link/net/Sockets.h"
#include "ui/win32/Win32Dialogs.h"
#include "ui/win32/WinText.h"

namespace linamp::win32 {
namespace {

using Clock = std::chrono::steady_clock;

// A loopback listener: a connect to it is taken.
class Listener {
public:
    Listener() {
        EXPECT_TRUE(net::SocketsReady());
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof at;
        if (bind(socket_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
            listen(socket_, 4) == 0 &&
            getsockname(socket_, reinterpret_cast<sockaddr*>(&at), &len) == 0)
            port_ = ntohs(at.sin_port);
    }
    ~Listener() { closesocket(socket_); }
    std::uint16_t Port() const { return port_; }
    // Bound, listening, then closed: nobody takes a connect there.
    static std::uint16_t Closed() { return Listener().Port(); }

private:
    SOCKET socket_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
};

// Shows the dialog at port n and reads its two lines under the scroll bar
// from a timer in its modal loop, until the state line reads `state` (or
// patience runs out); then cancels it.
struct ShownLines {
    std::string device, state;
};
ShownLines ShowAt(int n, const std::string& state) {
    static ShownLines seen;
    static std::string awaited;
    static Clock::time_point until;
    seen = {};
    awaited = state;
    until = Clock::now() + std::chrono::seconds(10);
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
        HWND dialog = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM out) -> BOOL {
                wchar_t cls[16] = {};
                GetClassNameW(w, cls, 16);
                if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&dialog));
        if (!dialog) return;
        wchar_t text[512] = {};
        GetDlgItemTextW(dialog, TdlgCom::kDeviceId, text, 512);
        seen.device = Narrow(text);
        GetDlgItemTextW(dialog, TdlgCom::kDeviceStateId, text, 512);
        seen.state = Narrow(text);
        if (seen.state != awaited && Clock::now() < until) return;
        KillTimer(nullptr, timer);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    int port = n;
    TdlgCom().Choose(GetModuleHandleW(nullptr), nullptr, port);
    return seen;
}

TEST(ComDialog, ANetworkPortShowsItsAddressAndWhetherItsServerAnswers) {
    const test::TempAppData appData;
    const Listener listener;
    ASSERT_NE(listener.Port(), 0);
    const std::string open = "127.0.0.1:" + std::to_string(listener.Port());
    const std::string closed = "127.0.0.1:" + std::to_string(Listener::Closed());
    std::ofstream(appData.Entry(20)) << "rfc2217://" << open << "\n";
    std::ofstream(appData.Entry(21)) << "rfc2217://" << closed << "\n";
    std::ofstream(appData.Entry(22)) << "rfc2217://127.0.0.1\n";
    const struct {
        int n;
        std::string device, state;
    } cases[] = {
        {20, "network: " + open, "reachable"},
        {21, "network: " + closed, "refused"},
        {22, "network: " + appData.Entry(22).string(), "no port: write rfc2217://HOST:PORT"},
        // No entry: the serial port the number opens, nothing to say of it.
        {24, "\\\\.\\COM24", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const ShownLines shown = ShowAt(c.n, c.state);
        EXPECT_EQ(shown.device, c.device);
        EXPECT_EQ(shown.state, c.state);
    }
}

}  // namespace
}  // namespace linamp::win32
