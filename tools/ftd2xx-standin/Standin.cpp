// A stand-in FTD2XX.DLL for tests under Wine: the nineteen driver functions
// the terminal binds, at the same ordinals, over the simulated FTDI device
// that `ampsim --usb SERIAL --tcp ADDRESS:PORT` serves (protocol in
// link/usb/SimUsbWire.h). Never shipped.
//
// LINAMP_FTD2XX_SERVER=ADDRESS:PORT names the server; with none set (or none
// answering there) no device is listed and every open finds nothing. One
// server is one device, entry 0 of the list. Read and write timeouts are 300
// ms each until set; a read waits on the data connection, so what the real
// driver does with its timeouts holds here too.

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/LinkStatus.h"
#include "link/usb/SimUsbWire.h"

namespace {

namespace wire = linamp::simusb;
namespace status = linamp::status;
using Clock = std::chrono::steady_clock;
using FtStatus = ULONG;

constexpr FtStatus kInvalidBaudRate = 7;
// A device answers at once; a request left unanswered this long is a failed transfer.
constexpr int kAnswerMs = 2000;

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Readable (or hung up) within ms.
bool WaitReadable(SOCKET s, int ms) {
    fd_set read;
    FD_ZERO(&read);
    FD_SET(s, &read);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(0, &read, nullptr, nullptr, &tv) > 0;
}

bool SendAll(SOCKET s, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<wire::TcpAddress> Server() {
    const char* text = std::getenv("LINAMP_FTD2XX_SERVER");
    if (text == nullptr || *text == '\0') return std::nullopt;
    return wire::ParseTcpAddress(text);
}

SOCKET ConnectTo(const wire::TcpAddress& at) {
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        // Started once per process: this library stays loaded once it has
        // used sockets. Let go and loaded again, its new sockets were
        // refused as no sockets under Wine.
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&ConnectTo), &self);
    });
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    std::memcpy(&addr.sin_addr, at.ip, sizeof at.ip);
    addr.sin_port = htons(at.port);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    // Every request is one small line that waits for its answer.
    const BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return s;
}

// One control connection: numbered requests, replies matched by number, so
// a reply that comes after its request was given up is never taken for the next.
class Control {
public:
    enum class Outcome { Reply, Timeout, Gone };

    explicit Control(SOCKET s) : s_(s) {}
    ~Control() { closesocket(s_); }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    static std::unique_ptr<Control> To(const wire::TcpAddress& at) {
        const SOCKET s = ConnectTo(at);
        return s == INVALID_SOCKET ? nullptr : std::make_unique<Control>(s);
    }

    // reply: the text after the number.
    Outcome Ask(const std::string& request, std::string& reply, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const std::string number = std::to_string(++seq_);
        if (!SendAll(s_, number + " " + request + "\n")) return Outcome::Gone;
        for (;;) {
            while (const auto line = in_.Next()) {
                if (line->size() > number.size() && line->starts_with(number) &&
                    (*line)[number.size()] == ' ') {
                    reply = line->substr(number.size() + 1);
                    return Outcome::Reply;
                }
            }
            if (in_.Overflowed()) return Outcome::Gone;
            if (!WaitReadable(s_, MsLeft(deadline))) return Outcome::Timeout;
            char bytes[1024];
            const int n = recv(s_, bytes, sizeof bytes, 0);
            if (n <= 0) return Outcome::Gone;
            in_.Add(bytes, static_cast<std::size_t>(n));
        }
    }

private:
    SOCKET s_;
    wire::LineFramer in_;
    std::uint32_t seq_ = 0;
};

struct Device {
    std::unique_ptr<Control> control;
    std::mutex controlMutex;
    SOCKET data = INVALID_SOCKET;  // the amplifier's bytes
    std::mutex readMutex;
    std::atomic<DWORD> readMs{300};
    std::atomic<DWORD> writeMs{300};
    std::atomic<bool> gone{false};

    ~Device() {
        if (data != INVALID_SOCKET) closesocket(data);
    }

    // A request of the open session; the values after "ok".
    FtStatus Ask(const std::string& request, std::string* values = nullptr,
                 int timeoutMs = kAnswerMs) {
        if (gone) return status::IoError;
        std::string reply;
        Control::Outcome outcome;
        {
            std::lock_guard lock(controlMutex);
            outcome = control->Ask(request, reply, timeoutMs);
        }
        if (outcome == Control::Outcome::Gone) gone = true;
        if (outcome != Control::Outcome::Reply) return status::IoError;
        if (reply == "ok" || reply.starts_with("ok ")) {
            if (values) *values = reply.size() > 3 ? reply.substr(3) : std::string();
            return status::Ok;
        }
        if (reply == "busy") return status::DeviceNotOpened;
        return status::InvalidParameter;  // the device refused a value
    }

    // Discards what has come in so far. The device sent it before it
    // answered the purge, so it is all here by now.
    FtStatus DrainData() {
        std::lock_guard lock(readMutex);
        char bytes[4096];
        while (WaitReadable(data, 0)) {
            if (recv(data, bytes, sizeof bytes, 0) <= 0) {
                gone = true;
                return status::IoError;
            }
        }
        return status::Ok;
    }
};

Device* DeviceOf(void* handle) {
    return static_cast<Device*>(handle);
}

template <class Call>
FtStatus OnDevice(void* handle, Call&& call) {
    Device* d = DeviceOf(handle);
    return d == nullptr ? status::InvalidHandle : call(*d);
}

struct Entry {
    DWORD flags = 0;
    std::string serial;
    std::string description;
};

// The device the server answers for.
std::optional<Entry> Describe(Control& control) {
    std::string reply;
    if (control.Ask("info", reply, kAnswerMs) != Control::Outcome::Reply) return std::nullopt;
    const auto words = wire::Words(reply, 4);
    if (words.size() < 3 || words[0] != "ok" || !wire::ValidSerial(words[2])) return std::nullopt;
    const auto flags = wire::Number(words[1]);
    if (!flags) return std::nullopt;
    return Entry{*flags, std::string(words[2]),
                 words.size() > 3 ? std::string(words[3]) : std::string()};
}

std::mutex listMutex;
std::vector<Entry> list;

// Opens the served device if it is the one wanted (serial empty: any).
FtStatus OpenServed(const std::string& serial, void** handle) {
    if (handle == nullptr) return status::InvalidParameter;
    *handle = nullptr;
    const auto at = Server();
    if (!at) return status::DeviceNotFound;
    auto control = Control::To(*at);
    if (!control) return status::DeviceNotFound;
    if (!serial.empty()) {
        const auto entry = Describe(*control);
        if (!entry || entry->serial != serial) return status::DeviceNotFound;
    }
    std::string reply;
    if (control->Ask("open", reply, kAnswerMs) != Control::Outcome::Reply)
        return status::DeviceNotFound;
    if (reply == "busy") return status::DeviceNotOpened;
    if (!reply.starts_with("ok ")) return status::DeviceNotOpened;
    const std::string token = reply.substr(3);

    auto device = std::make_unique<Device>();
    device->control = std::move(control);
    device->data = ConnectTo(*at);
    if (device->data == INVALID_SOCKET) return status::DeviceNotOpened;
    // Byte by byte up to the line end: what follows it is the amplifier's.
    if (!SendAll(device->data, "1 attach " + token + "\n")) return status::DeviceNotOpened;
    std::string answer;
    char c = 0;
    while (answer.size() < 256 && WaitReadable(device->data, kAnswerMs) &&
           recv(device->data, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    if (answer != "1 ok") return status::DeviceNotOpened;
    *handle = device.release();
    return status::Ok;
}

}  // namespace

extern "C" {

FtStatus WINAPI StandinOpen(DWORD index, void** handle) {
    if (index != 0) {
        if (handle) *handle = nullptr;
        return status::DeviceNotFound;
    }
    return OpenServed({}, handle);
}

FtStatus WINAPI StandinOpenEx(void* what, DWORD openBy, void** handle) {
    constexpr DWORD kBySerialNumber = 1;
    if (handle) *handle = nullptr;
    if (what == nullptr || openBy != kBySerialNumber) return status::InvalidParameter;
    const std::string serial(static_cast<const char*>(what),
                             strnlen(static_cast<const char*>(what), 64));
    if (serial.empty()) return status::DeviceNotFound;
    return OpenServed(serial, handle);
}

FtStatus WINAPI StandinClose(void* handle) {
    Device* d = DeviceOf(handle);
    if (d == nullptr) return status::InvalidHandle;
    delete d;  // the server ends the session with the control connection
    return status::Ok;
}

FtStatus WINAPI StandinRead(void* handle, void* buffer, DWORD n, DWORD* got) {
    if (got) *got = 0;
    return OnDevice(handle, [&](Device& d) -> FtStatus {
        if (buffer == nullptr || got == nullptr) return status::InvalidParameter;
        std::lock_guard lock(d.readMutex);
        const auto deadline = Clock::now() + std::chrono::milliseconds(d.readMs.load());
        char* into = static_cast<char*>(buffer);
        while (*got < n) {
            if (!WaitReadable(d.data, MsLeft(deadline))) break;
            const int r = recv(d.data, into + *got, static_cast<int>(n - *got), 0);
            if (r <= 0) {
                d.gone = true;  // the device went away
                return status::IoError;
            }
            *got += static_cast<DWORD>(r);
        }
        return status::Ok;
    });
}

FtStatus WINAPI StandinWrite(void* handle, void* buffer, DWORD n, DWORD* written) {
    if (written) *written = 0;
    return OnDevice(handle, [&](Device& d) -> FtStatus {
        if (buffer == nullptr || written == nullptr) return status::InvalidParameter;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        const auto deadline = Clock::now() + std::chrono::milliseconds(d.writeMs.load());
        while (*written < n) {
            const auto chunk = std::min<DWORD>(n - *written, DWORD(wire::kMaxWrite));
            const int left = MsLeft(deadline);
            if (left == 0) break;  // out of time: what went out, status 0
            std::string values;
            const FtStatus st =
                d.Ask("write " + wire::Hex({bytes + *written, chunk}), &values, left);
            if (st != status::Ok) return st;
            const auto count = wire::Number(values, chunk);
            if (!count) return status::IoError;
            *written += *count;
            if (*count < chunk) break;
        }
        return status::Ok;
    });
}

FtStatus WINAPI StandinResetDevice(void* handle) {
    return OnDevice(handle, [](Device& d) { return d.Ask("reset"); });
}

FtStatus WINAPI StandinSetBaudRate(void* handle, DWORD baud) {
    return OnDevice(handle, [&](Device& d) {
        const FtStatus st = d.Ask("baud " + std::to_string(baud));
        return st == status::InvalidParameter ? kInvalidBaudRate : st;
    });
}

FtStatus WINAPI StandinSetDataCharacteristics(void* handle, DWORD bits, DWORD stop, DWORD parity) {
    // The driver's own types are narrower: only the low byte is the value.
    return OnDevice(handle, [&](Device& d) {
        return d.Ask("data " + std::to_string(bits & 0xFF) + " " + std::to_string(stop & 0xFF) +
                     " " + std::to_string(parity & 0xFF));
    });
}

FtStatus WINAPI StandinSetFlowControl(void* handle, DWORD mode, DWORD xon, DWORD xoff) {
    return OnDevice(handle, [&](Device& d) {
        return d.Ask("flow " + std::to_string(mode & 0xFFFF) + " " + std::to_string(xon & 0xFF) +
                     " " + std::to_string(xoff & 0xFF));
    });
}

FtStatus WINAPI StandinSetDtr(void* handle) {
    return OnDevice(handle, [](Device& d) { return d.Ask("dtr 1"); });
}
FtStatus WINAPI StandinClrDtr(void* handle) {
    return OnDevice(handle, [](Device& d) { return d.Ask("dtr 0"); });
}
FtStatus WINAPI StandinSetRts(void* handle) {
    return OnDevice(handle, [](Device& d) { return d.Ask("rts 1"); });
}
FtStatus WINAPI StandinClrRts(void* handle) {
    return OnDevice(handle, [](Device& d) { return d.Ask("rts 0"); });
}

FtStatus WINAPI StandinPurge(void* handle, DWORD mask) {
    return OnDevice(handle, [&](Device& d) {
        if (mask > 3) return FtStatus(status::InvalidParameter);
        const FtStatus st = d.Ask("purge " + std::to_string(mask));
        return st != status::Ok || (mask & 1) == 0 ? st : d.DrainData();
    });
}

FtStatus WINAPI StandinSetTimeouts(void* handle, DWORD readMs, DWORD writeMs) {
    return OnDevice(handle, [&](Device& d) {
        d.readMs = readMs;
        d.writeMs = writeMs;
        return FtStatus(status::Ok);
    });
}

FtStatus WINAPI StandinSetResetPipeRetryCount(void* handle, DWORD) {
    // Nothing like it on a socket; the step counts as done.
    return OnDevice(handle, [](Device&) { return FtStatus(status::Ok); });
}

FtStatus WINAPI StandinCyclePort(void* handle) {
    return OnDevice(handle, [](Device& d) {
        const FtStatus st = d.Ask("cycle");
        d.gone = true;  // the device comes back as a new one: this handle is done
        return st == status::IoError ? FtStatus(status::Ok) : st;
    });
}

FtStatus WINAPI StandinCreateDeviceInfoList(DWORD* count) {
    if (count == nullptr) return status::InvalidParameter;
    std::vector<Entry> found;
    if (const auto at = Server())
        if (auto control = Control::To(*at))
            if (auto entry = Describe(*control)) found.push_back(std::move(*entry));
    std::lock_guard lock(listMutex);
    list = std::move(found);
    *count = static_cast<DWORD>(list.size());
    return status::Ok;
}

FtStatus WINAPI StandinGetDeviceInfoDetail(DWORD index, DWORD* flags, DWORD* type, DWORD* id,
                                           DWORD* location, char* serial, char* description,
                                           void** handle) {
    std::lock_guard lock(listMutex);
    if (index >= list.size()) return status::DeviceNotFound;
    const Entry& e = list[index];
    if (flags) *flags = e.flags;
    if (type) *type = 0;
    if (id) *id = 0x04036001;  // vendor and product of the usual FTDI chip
    if (location) *location = 0;
    if (serial) {
        std::memset(serial, 0, 32);
        std::memcpy(serial, e.serial.data(), std::min<std::size_t>(e.serial.size(), 31));
    }
    if (description) {
        std::memset(description, 0, 128);
        std::memcpy(description, e.description.data(),
                    std::min<std::size_t>(e.description.size(), 127));
    }
    if (handle) *handle = nullptr;
    return status::Ok;
}

}  // extern "C"
