#include "link/serial/Win32SerialLink.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "link/serial/Win32CommConfig.h"
#include "platform/WholeFile.h"

namespace linamp {

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kQueueSize = 4096;
constexpr auto kQuietLimit = 1000ms;
// How often the quiet wait looks at the input queue.
constexpr DWORD kQuietPollMs = 5;
// One byte on the wire: 10 bits at 115200 baud.
constexpr auto kByteTime = std::chrono::nanoseconds(86806);
// Fewer bytes still to come cost the driver less than a wait of ours.
constexpr std::uint32_t kWorthAWait = 16;
// The longest wait of ours between two looks at the line: how late a pause
// of the line is seen, when the driver call takes over the timing.
constexpr auto kLookEvery = 16ms;
// After a write, how long a read that finds nothing queued gives the answer
// to begin: its head then comes in together, in one driver call.
constexpr DWORD kHeadLookMs = 1;
// The most a read takes in ahead: more than a reply.
constexpr std::uint32_t kAheadLimit = 1024;

// Wine's serial driver wakes a pending read for each byte that arrives (a
// server round trip and a signal each), where a Windows driver gathers the
// bytes in the kernel and wakes the reader once.
bool DriverWakesPerByte() {
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

// Closed at the end of its scope unless released: Open's failures lose nothing.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~OwnedHandle() {
        if (handle_) CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, nullptr); }

private:
    HANDLE handle_;
};

HANDLE NewEvent() {
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void SetLine(HANDLE port) {
    // Fields not named here keep what the driver holds.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(port, &dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = CBR_115200;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.ErrorChar = static_cast<char>(0xFF);
    SetCommState(port, &dcb);

    SetupComm(port, kQueueSize, kQueueSize);

    COMMTIMEOUTS timeouts{};
    GetCommTimeouts(port, &timeouts);
    timeouts.ReadIntervalTimeout = 200;
    timeouts.ReadTotalTimeoutMultiplier = 100;
    timeouts.ReadTotalTimeoutConstant = 1000;
    timeouts.WriteTotalTimeoutMultiplier = 100;
    timeouts.WriteTotalTimeoutConstant = 1000;
    SetCommTimeouts(port, &timeouts);

    StoreCommConfig(dcb, CommConfigCallsFor(port));
}

OpenFailure FailureFor(int n, DWORD error) {
    const std::string com = "COM" + std::to_string(n);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return {com + ": no such port",
                    "plug the serial adapter in, or choose another COM port"};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return {com + ": in use by another program", "close that program, then connect again"};
        default: {
            std::string text = WindowsErrorText(error);
            while (!text.empty() && text.back() == '.') text.pop_back();
            if (text.empty()) text = "error " + std::to_string(error);
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
            return {com + ": " + text, "choose another COM port"};
        }
    }
}

// A driver call whose timeout ran out ends with what came; some drivers
// report that as a timeout rather than as a short success.
bool TimedOut(DWORD error) {
    return error == ERROR_TIMEOUT || error == WAIT_TIMEOUT;
}

}  // namespace

class Win32SerialLink::Use {
public:
    explicit Use(Win32SerialLink& link) : link_(link) {
        std::lock_guard lock(link_.stateMutex_);
        if (!link_.port_) return;
        port_ = link_.port_;
        wake_ = link_.wake_;
        readDone_ = link_.readDone_;
        writeDone_ = link_.writeDone_;
        ++link_.users_;
    }
    ~Use() {
        if (!port_) return;
        std::lock_guard lock(link_.stateMutex_);
        if (--link_.users_ == 0) link_.usersGone_.notify_all();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    explicit operator bool() const { return port_ != nullptr; }
    HANDLE port() const { return port_; }
    HANDLE wake() const { return wake_; }
    HANDLE readDone() const { return readDone_; }
    HANDLE writeDone() const { return writeDone_; }

private:
    Win32SerialLink& link_;
    HANDLE port_ = nullptr;
    HANDLE wake_ = nullptr;
    HANDLE readDone_ = nullptr;
    HANDLE writeDone_ = nullptr;
};

Win32SerialLink::Win32SerialLink() = default;

Win32SerialLink::~Win32SerialLink() {
    Close();
}

LinkStatus Win32SerialLink::Refuse(OpenFailure why) {
    lastFailure_ = std::move(why);
    return status::InvalidHandle;
}

OpenFailure Win32SerialLink::LastOpenFailure() const {
    std::lock_guard life(lifecycleMutex_);
    return lastFailure_;
}

LinkStatus Win32SerialLink::Open() {
    std::lock_guard life(lifecycleMutex_);
    CloseLocked();

    const int n = comPort_;
    if (n == 0) return Refuse(NoPortChosen());
    if (n < 0)
        return Refuse({"COM" + std::to_string(n) + " is no port number",
                       "choose the amplifier's port in the COM port dialog", true});

    // Wine lets a COM port be opened twice, whatever the sharing asked for,
    // and two readers would split the replies: the links of this terminal
    // also mark the port they hold with a named object, which the system
    // removes with its last handle (a crashed holder leaves nothing behind).
    const std::wstring mark = L"Local\\Kavro.Linamp.COM" + std::to_wstring(n);
    SetLastError(ERROR_SUCCESS);
    OwnedHandle held(CreateEventW(nullptr, TRUE, FALSE, mark.c_str()));
    if (!held.get()) return Refuse(FailureFor(n, GetLastError()));
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return Refuse(FailureFor(n, ERROR_SHARING_VIOLATION));

    // Overlapped, so that a waiting call can be cut short; not shared, so
    // that no other program splits the replies with us.
    const std::wstring path = L"\\\\.\\COM" + std::to_wstring(n);
    OwnedHandle port(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED,
                                 nullptr));
    if (!port.get()) return Refuse(FailureFor(n, GetLastError()));
    // One event per direction for the whole connection: no system call per
    // driver call to make one.
    OwnedHandle wake(NewEvent());
    OwnedHandle readDone(NewEvent());
    OwnedHandle writeDone(NewEvent());
    if (!wake.get() || !readDone.get() || !writeDone.get())
        return Refuse(FailureFor(n, GetLastError()));

    // A port that opens counts as ready: what the configuring calls answer
    // is not looked at.
    PurgeComm(port.get(), PURGE_RXCLEAR | PURGE_TXCLEAR);
    SetLine(port.get());
    lastFailure_ = {};
    loss_.Clear();

    std::lock_guard lock(stateMutex_);
    openPort_ = n;
    port_ = port.release();
    wake_ = wake.release();
    readDone_ = readDone.release();
    writeDone_ = writeDone.release();
    held_ = held.release();
    return status::Ok;
}

void Win32SerialLink::Close() {
    std::lock_guard life(lifecycleMutex_);
    CloseLocked();
}

void Win32SerialLink::CloseLocked() {
    std::unique_lock lock(stateMutex_);
    if (!port_) return;
    HANDLE port = std::exchange(port_, nullptr);
    HANDLE wake = std::exchange(wake_, nullptr);
    HANDLE held = std::exchange(held_, nullptr);
    HANDLE readDone = std::exchange(readDone_, nullptr);
    HANDLE writeDone = std::exchange(writeDone_, nullptr);
    SetEvent(wake);
    usersGone_.wait(lock, [this] { return users_ == 0; });
    lock.unlock();

    DropAhead();
    // The lines at rest, whatever the pulse left.
    EscapeCommFunction(port, CLRDTR);
    EscapeCommFunction(port, CLRRTS);
    CloseHandle(port);
    CloseHandle(wake);
    CloseHandle(readDone);
    CloseHandle(writeDone);
    CloseHandle(held);
}

bool Win32SerialLink::IsOpen() const {
    std::lock_guard lock(stateMutex_);
    return port_ != nullptr;
}

void* Win32SerialLink::PortHandle() const {
    std::lock_guard lock(stateMutex_);
    return port_;
}

void Win32SerialLink::WakeIo() {
    std::lock_guard lock(stateMutex_);
    if (wake_) SetEvent(wake_);
}

void Win32SerialLink::ClearWake() {
    std::lock_guard lock(stateMutex_);
    if (wake_) ResetEvent(wake_);
}

LinkStatus Win32SerialLink::WokenStatus() const {
    return IoCancelled() ? status::Cancelled : status::InvalidHandle;
}

LinkStatus Win32SerialLink::Lost(unsigned long error) {
    int n = 0;
    {
        std::lock_guard lock(stateMutex_);
        n = openPort_;
    }
    std::string cause;
    switch (error) {
        // What a USB serial adapter pulled out, or a port whose far end went, answers.
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_ACCESS_DENIED:
        case ERROR_BROKEN_PIPE:
            cause = "the device is gone";
            break;
        default:
            cause = WindowsErrorText(error);
            while (!cause.empty() &&
                   (cause.back() == '.' || std::isspace(static_cast<unsigned char>(cause.back()))))
                cause.pop_back();
            if (cause.empty()) cause = "error " + std::to_string(error);
            cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
    }
    loss_.Keep(SerialPortLost("COM" + std::to_string(n) + ": " + cause));
    return status::IoError;
}

OpenFailure Win32SerialLink::LossReason() const {
    return loss_.Get();
}

LinkStatus Win32SerialLink::Purge(PurgeMask mask) {
    std::lock_guard lock(stateMutex_);
    if (!port_) return status::InvalidHandle;
    DWORD flags = 0;
    if (mask & PurgeRx) flags |= PURGE_RXCLEAR;
    if (mask & PurgeTx) flags |= PURGE_TXCLEAR;
    if (flags) PurgeComm(port_, flags);
    if (mask & PurgeRx) DropAhead();
    return status::Ok;
}

LinkStatus Win32SerialLink::SetDtr() {
    return ModemLine(SETDTR);
}
LinkStatus Win32SerialLink::ClearDtr() {
    return ModemLine(CLRDTR);
}
LinkStatus Win32SerialLink::SetRts() {
    return ModemLine(SETRTS);
}
LinkStatus Win32SerialLink::ClearRts() {
    return ModemLine(CLRRTS);
}

LinkStatus Win32SerialLink::ModemLine(unsigned function) {
    std::lock_guard lock(stateMutex_);
    if (!port_) return status::InvalidHandle;
    if (EscapeCommFunction(port_, function)) return status::Ok;
    // A port without modem lines, as Wine's pseudo-terminal ports are.
    return GetLastError() == ERROR_NOT_SUPPORTED ? status::NotSupported : status::IoError;
}

LinkStatus Win32SerialLink::Finish(const Use& use, void* overlapped, std::uint32_t& done) {
    auto* ov = static_cast<OVERLAPPED*>(overlapped);
    // The call's own event first: a call that ended as the wake came keeps its result.
    const HANDLE waits[2] = {ov->hEvent, use.wake()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0) CancelIoEx(use.port(), ov);
    DWORD n = 0;
    const bool ok = GetOverlappedResult(use.port(), ov, &n, TRUE);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    done = n;
    if (woke == WAIT_OBJECT_0 + 1) return WokenStatus();
    if (woke != WAIT_OBJECT_0) return Lost(GetLastError());
    return ok || TimedOut(error) ? status::Ok : Lost(error);
}

LinkStatus Win32SerialLink::Queued(const Use& use, std::uint32_t& queued) {
    DWORD errors = 0;
    COMSTAT state{};
    if (!ClearCommError(use.port(), &errors, &state)) return Lost(GetLastError());
    queued = state.cbInQue;
    return status::Ok;
}

LinkStatus Win32SerialLink::LetBytesArrive(const Use& use, std::uint32_t n,
                                           std::uint32_t& queued) {
    if (const LinkStatus st = Queued(use, queued); st != status::Ok) return st;
    const auto worthAWait = [&] { return queued < n && n - queued >= kWorthAWait; };
    if (!worthAWait()) return status::Ok;
    const Waiting waiting(*this, Waiting::Read);
    while (worthAWait()) {
        // Never past the last byte's time: the driver call takes the last few.
        const auto due = std::chrono::floor<std::chrono::milliseconds>(kByteTime * (n - queued));
        const auto wait = std::min<std::chrono::milliseconds>(due, kLookEvery);
        const auto start = Clock::now();
        if (WaitForSingleObject(use.wake(), static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0)
            return WokenStatus();
        const std::uint32_t before = queued;
        if (const LinkStatus st = Queued(use, queued); st != status::Ok) return st;
        // Less than half of what the line carries in that time: it paused
        // (a cut reply, or none): the driver call times the rest.
        if ((queued - std::min(queued, before)) * kByteTime * 2 < Clock::now() - start) break;
    }
    return status::Ok;
}

bool Win32SerialLink::TakeAhead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) {
    std::lock_guard lock(aheadMutex_);
    if (aheadTaken_ >= ahead_.size()) return false;
    got = static_cast<std::uint32_t>(std::min<std::size_t>(n, ahead_.size() - aheadTaken_));
    std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(aheadTaken_), got, buffer);
    aheadTaken_ += got;
    return true;
}

void Win32SerialLink::DropAhead() {
    std::lock_guard lock(aheadMutex_);
    ahead_.clear();
    aheadTaken_ = 0;
    ++purges_;
}

LinkStatus Win32SerialLink::ReadCall(const Use& use, std::uint8_t* buffer, std::uint32_t n,
                                     std::uint32_t& got) {
    // ReadFile and WriteFile reset the event as they start.
    OVERLAPPED ov{};
    ov.hEvent = use.readDone();
    if (!ReadFile(use.port(), buffer, n, nullptr, &ov)) {
        const DWORD error = GetLastError();
        if (TimedOut(error)) return status::Ok;
        if (error != ERROR_IO_PENDING) return Lost(error);
    }
    const Waiting waiting(*this, Waiting::Read);
    return Finish(use, &ov, got);
}

LinkStatus Win32SerialLink::DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) {
    got = 0;
    // One read at a time owns the read event.
    std::lock_guard reading(readMutex_);
    Use use(*this);
    if (!use) return status::InvalidHandle;
    if (TakeAhead(buffer, n, got)) return status::Ok;
    const bool answer = wroteSinceRead_.exchange(false);
    std::uint32_t queued = 0;
    const bool perByte = DriverWakesPerByte();
    if (const LinkStatus st = perByte ? LetBytesArrive(use, n, queued) : Queued(use, queued);
        st != status::Ok)
        return st;
    if (perByte && answer && queued == 0) {
        const Waiting waiting(*this, Waiting::Read);
        if (WaitForSingleObject(use.wake(), kHeadLookMs) == WAIT_OBJECT_0) return WokenStatus();
        if (const LinkStatus st = Queued(use, queued); st != status::Ok) return st;
    }
    if (queued <= n) return ReadCall(use, buffer, n, got);

    // More is in than asked for: all of it, which comes at once; the reads
    // that follow take the rest from here.
    unsigned purges = 0;
    {
        std::lock_guard lock(aheadMutex_);
        purges = purges_;
    }
    std::vector<std::uint8_t> in(std::min(queued, std::max(n, kAheadLimit)));
    std::uint32_t took = 0;
    const LinkStatus read = ReadCall(use, in.data(), static_cast<std::uint32_t>(in.size()), took);
    got = std::min(took, n);
    std::copy_n(in.begin(), got, buffer);
    std::lock_guard lock(aheadMutex_);
    if (read == status::Ok && purges == purges_ && took > got) {
        in.resize(took);
        ahead_ = std::move(in);
        aheadTaken_ = got;
    }
    return read;
}

LinkStatus Win32SerialLink::DropUntilQuiet(std::chrono::milliseconds quiet) {
    Use use(*this);
    if (!use) return status::InvalidHandle;
    const auto giveUp = Clock::now() + kQuietLimit;
    DropAhead();
    for (;;) {
        PurgeComm(use.port(), PURGE_RXCLEAR);
        const auto quietEnd = std::min(Clock::now() + quiet, giveUp);
        for (;;) {
            DWORD errors = 0;
            COMSTAT state{};
            if (!ClearCommError(use.port(), &errors, &state)) return Lost(GetLastError());
            if (state.cbInQue > 0) break;  // more came: clear it and wait again
            if (Clock::now() >= quietEnd) return status::Ok;
            if (WaitForSingleObject(use.wake(), kQuietPollMs) == WAIT_OBJECT_0)
                return WokenStatus();
        }
        // A line that never goes quiet: cleared, go on.
        if (Clock::now() >= giveUp) {
            PurgeComm(use.port(), PURGE_RXCLEAR);
            return status::Ok;
        }
    }
}

LinkStatus Win32SerialLink::Write(const std::uint8_t* bytes, std::uint32_t n,
                                  std::uint32_t& written) {
    written = 0;
    // Held for the whole frame so that frames from two threads never interleave.
    std::lock_guard frame(writeMutex_);
    if (IoCancelled()) return status::Cancelled;
    Use use(*this);
    if (!use) return status::InvalidHandle;
    wroteSinceRead_ = true;

    while (written < n) {
        OVERLAPPED ov{};
        ov.hEvent = use.writeDone();
        std::uint32_t sent = 0;
        if (!WriteFile(use.port(), bytes + written, n - written, nullptr, &ov)) {
            const DWORD error = GetLastError();
            if (TimedOut(error)) return status::Ok;
            if (error != ERROR_IO_PENDING) return Lost(error);
        }
        const Waiting waiting(*this, Waiting::Write);
        const LinkStatus st = Finish(use, &ov, sent);
        written += std::min(sent, n - written);
        if (st != status::Ok) return st;
        if (sent == 0) return status::Ok;  // gave up: the rest was never taken
    }
    return status::Ok;
}

}  // namespace linamp
