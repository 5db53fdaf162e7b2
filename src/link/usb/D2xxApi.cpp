/*
 * Finds the FTDI driver library on disk, binds its functions by ordinal and passes the link's
 * device operations on to them. Opens, listings and DriverProblem go through Ready, which runs
 * Load until it has once succeeded; calls on a handle just check that it has. A successful open
 * wraps the driver's handle in a Device, whose address is the caller's handle until Close deletes
 * it. The mutex guards loading and the failure texts, while the function table is read without it,
 * because the loaded flag is set after the table is filled. Device holds atomics so that one
 * thread can cancel another's sliced Read.
 */
#include "link/usb/D2xxApi.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "link/usb/D2xxTexts.h"
#include "platform/WholeFile.h"

namespace linamp {
namespace {

using Clock = std::chrono::steady_clock;

// The library's calling convention (one convention on x64). Statuses are
// ULONGs in the D2XX numbering, handles opaque pointers. Narrow values (word
// length, parity, flow mode, XON/XOFF) travel in full-width DWORDs: every
// argument gets its own register or stack slot, and a callee that declares
// it narrower reads its low bits.
using FtStatus = ULONG;
using DriverHandle = void*;
using OpenByIndexFn = FtStatus(WINAPI*)(DWORD index, DriverHandle* handle);
using OpenByFn = FtStatus(WINAPI*)(void* what, DWORD openBy, DriverHandle* handle);
using HandleFn = FtStatus(WINAPI*)(DriverHandle handle);
using HandleDwordFn = FtStatus(WINAPI*)(DriverHandle handle, DWORD value);
using HandleTwoFn = FtStatus(WINAPI*)(DriverHandle handle, DWORD a, DWORD b);
using HandleThreeFn = FtStatus(WINAPI*)(DriverHandle handle, DWORD a, DWORD b, DWORD c);
using TransferFn = FtStatus(WINAPI*)(DriverHandle handle, void* buffer, DWORD n, DWORD* done);
using CreateListFn = FtStatus(WINAPI*)(DWORD* count);
using DetailFn = FtStatus(WINAPI*)(DWORD index, DWORD* flags, DWORD* type, DWORD* id,
                                   DWORD* location, char* serial, char* description,
                                   DriverHandle* handle);

constexpr DWORD kOpenBySerialNumber = 1;
// getDeviceInfoDetail is told no buffer sizes, so these two must be at least as large as what the
// library writes.
constexpr std::size_t kSerialBuffer = 32;
constexpr std::size_t kDescriptionBuffer = 128;

// What the link keeps per open device.
struct Device {
    // The library's own handle; callers hold the address of this Device instead.
    DriverHandle driver = nullptr;
    // Set and cleared through SetIoCancelled, and looked at by Read before each slice. Read leaves
    // it set, so later reads also end at once until the caller clears it.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> sliced{false};  // SetTimeouts has run: Read slices the wait
    // The whole wait the caller asked for; the driver itself has at most kSliceMs.
    std::atomic<std::uint32_t> readMs{0};
};

// The cast holds only for handles that Opened gave out and Close has not yet deleted. Null stays
// null, which the callers check for.
Device* DeviceOf(FtdiHandle handle) {
    return static_cast<Device*>(handle);
}

}  // namespace

// Every call on a handle: a handle exists only after a successful Load.
template <class Call>
LinkStatus D2xxApi::OnDevice(FtdiHandle handle, Call&& call) const {
    // Loaded comes before the call because the lambdas go through fn_, whose slots are null until
    // Load succeeds. Its acquire load also makes the filled table visible to a thread that did not
    // load the library itself.
    Device* device = DeviceOf(handle);
    if (device == nullptr || !Loaded()) return status::InvalidHandle;
    return static_cast<LinkStatus>(call(device->driver));
}

// Filled by Load as a whole or not at all, so no caller has to check a single slot for null.
struct D2xxApi::Functions {
    OpenByIndexFn open = nullptr;
    OpenByFn openBy = nullptr;
    HandleDwordFn setResetPipeRetryCount = nullptr;
    HandleFn resetDevice = nullptr;
    HandleDwordFn setBaudRate = nullptr;
    HandleThreeFn setDataCharacteristics = nullptr;
    HandleThreeFn setFlowControl = nullptr;
    HandleTwoFn setTimeouts = nullptr;
    HandleFn setDtr = nullptr;
    HandleFn clrRts = nullptr;
    HandleFn clrDtr = nullptr;
    HandleFn setRts = nullptr;
    HandleDwordFn purge = nullptr;
    TransferFn read = nullptr;
    TransferFn write = nullptr;
    HandleFn close = nullptr;
    HandleFn cyclePort = nullptr;
    CreateListFn createDeviceInfoList = nullptr;
    DetailFn getDeviceInfoDetail = nullptr;
};

namespace {

// Binds one function by ordinal; false with the reason when the library has none there.
template <class Fn>
bool Bind(HMODULE module, const std::string& library, WORD ordinal, const char* what, Fn& slot,
          std::string& reason) {
    // MAKEINTRESOURCEA puts the number where a name pointer would go, which makes GetProcAddress
    // look up by ordinal.
    const FARPROC proc = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    if (proc == nullptr) {
        reason = d2xxtext::Incomplete(library, ordinal, what);
        return false;
    }
    // Through void(*)(): the one function pointer type every other converts to unwarned.
    slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
    return true;
}

// Both system calls answer the length without the terminator, 0 on failure, or the size needed
// when the buffer is too small. A path of 300 characters gives 301, not below MAX_PATH (260), so
// the result is empty rather than an unfilled buffer.
std::wstring Folder(UINT (*get)(wchar_t*, UINT)) {
    wchar_t path[MAX_PATH];
    const UINT n = get(path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

std::wstring ProgramFolder() {
    // A path that does not fit is cut and answered with the full buffer size, so n equal to the
    // size counts as failure and gives an empty folder. Otherwise "C:\Amp\a.exe" gives "C:\Amp",
    // without the slash, which In puts back.
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(n < path.size() ? n : 0);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// PATH's folders named by a full path: a relative entry (".") would be the
// current folder, where a library planted beside a document waits.
std::vector<std::wstring> PathFolders() {
    std::vector<std::wstring> folders;
    // Asked with no buffer, the call answers the size including the terminator; the second call
    // answers the length without it, so the resize drops the extra character.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return folders;
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::size_t start = 0;
    // For "C:\a;.;D:\b" (11 characters) the entries start at 0, 5 and 7. The last finds no
    // semicolon, so end becomes 11 and start 12, which ends the loop. An empty entry fails the
    // full-path test below.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L';', start), path.size());
        std::wstring folder = path.substr(start, end - start);
        // The size test keeps a single quote character from passing as both the opening and the
        // closing one.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        // "C:tools" and "\tools" fail as well, since they depend on the current folder or drive.
        // The size test comes first so that the indexes 1 and 2 exist.
        const bool full = (folder.size() >= 3 && folder[1] == L':' &&
                           (folder[2] == L'\\' || folder[2] == L'/')) ||
                          folder.starts_with(L"\\\\");
        if (full) folders.push_back(std::move(folder));
        start = end + 1;
    }
    return folders;
}

// A folder that bears the library's name does not count, nor does a path whose attributes can't be
// read.
bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring In(const std::wstring& folder, const std::wstring& file) {
    // An unknown folder must not become "\FTD2XX.DLL", which would mean the root of the current
    // drive; FindLibrary skips the empty result.
    if (folder.empty()) return {};
    return folder.back() == L'\\' || folder.back() == L'/' ? folder + file : folder + L'\\' + file;
}

// Where LoadLibrary looks for a library by name, the current folder left out:
// the program's folder, System32, the Windows folder, then PATH. Empty when
// the file is in none of them.
std::wstring FindLibrary(const std::wstring& file, d2xxtext::Searched& searched) {
    const std::wstring program = ProgramFolder();
    const std::wstring system = Folder(GetSystemDirectoryW);
    const std::wstring windows = Folder(GetSystemWindowsDirectoryW);
    // Filled before the search, so that the NotFound text can name the folders when nothing turns
    // up.
    searched = {Utf8FromWide(program), Utf8FromWide(system), Utf8FromWide(windows)};
    // The order is the priority: the first folder that has the file wins.
    std::vector<std::wstring> folders{program, system, windows};
    for (std::wstring& folder : PathFolders()) folders.push_back(std::move(folder));
    for (const std::wstring& folder : folders)
        if (const std::wstring path = In(folder, file); !path.empty() && IsFile(path)) return path;
    return {};
}

}  // namespace

D2xxApi::D2xxApi() : D2xxApi(d2xxtext::kLibrary) {}

// Loads nothing yet. The table exists from here on with null slots, and Load later copies into it.
D2xxApi::D2xxApi(std::string library)
    : library_(std::move(library)), fn_(std::make_unique<Functions>()) {}

// Devices still open are not closed here. Close needs the library and this table, so it has to
// come before the object goes.
D2xxApi::~D2xxApi() {
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

bool D2xxApi::Load(std::string& error) {
    // Loaded is asked again under the lock: of two threads that both found the library missing in
    // Ready, the second waits here and then uses what the first loaded.
    std::lock_guard lock(mutex_);
    if (Loaded()) return true;
    // Looked for afresh each time: a driver installed since the last try is
    // found without a restart.
    d2xxtext::Searched searched;
    const std::wstring path = FindLibrary(WidePath(library_), searched);
    if (path.empty()) return Unusable(d2xxtext::NotFound(library_, searched), error);
    const std::string where = Utf8FromWide(path);
    // Its own folder first for what it needs in turn.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // GetLastError has to follow the failed load directly, as another system call in between could
    // overwrite the code.
    if (module == nullptr)
        return Unusable(d2xxtext::NotLoaded(where, WindowsErrorText(GetLastError())), error);
    // Bound into a local table, so that a library lacking a function leaves fn_ untouched. The &&
    // chain stops at the first one missing, and reason names that one. The compiler can't check an
    // ordinal against its slot: with 10 and 11 swapped this still builds, but SetDtr would clear
    // the line.
    Functions f;
    std::string reason;
    const bool bound =
        Bind(module, where, 1, "open by device index", f.open, reason) &&
        Bind(module, where, 27, "open by serial number", f.openBy, reason) &&
        Bind(module, where, 65, "set reset-pipe retry count", f.setResetPipeRetryCount, reason) &&
        Bind(module, where, 6, "reset device", f.resetDevice, reason) &&
        Bind(module, where, 7, "set baud rate", f.setBaudRate, reason) &&
        Bind(module, where, 8, "set data characteristics", f.setDataCharacteristics, reason) &&
        Bind(module, where, 9, "set flow control", f.setFlowControl, reason) &&
        Bind(module, where, 17, "set timeouts", f.setTimeouts, reason) &&
        Bind(module, where, 10, "set DTR", f.setDtr, reason) &&
        Bind(module, where, 13, "clear RTS", f.clrRts, reason) &&
        Bind(module, where, 11, "clear DTR", f.clrDtr, reason) &&
        Bind(module, where, 12, "set RTS", f.setRts, reason) &&
        Bind(module, where, 16, "purge", f.purge, reason) &&
        Bind(module, where, 3, "read", f.read, reason) &&
        Bind(module, where, 4, "write", f.write, reason) &&
        Bind(module, where, 2, "close", f.close, reason) &&
        Bind(module, where, 69, "cycle port", f.cyclePort, reason) &&
        Bind(module, where, 70, "create device-information list", f.createDeviceInfoList, reason) &&
        Bind(module, where, 72, "get device-information detail", f.getDeviceInfoDetail, reason);
    // Given back at once; the next Load searches and binds from the beginning.
    if (!bound) {
        FreeLibrary(module);
        return Unusable(reason, error);
    }
    // Kept until the program ends: handles and the device list live in it,
    // and a loaded library's file can't be replaced anyway.
    *fn_ = f;
    module_ = module;
    unusable_.clear();
    // Must stay the last store: whoever sees true here, without the lock, may call through fn_
    // straight away.
    loaded_.store(true, std::memory_order_release);
    return true;
}

// Runs with mutex_ held by Load, so it writes lastFailure_ itself; Remember would lock the same
// mutex again and hang.
bool D2xxApi::Unusable(std::string reason, std::string& error) {
    unusable_ = std::move(reason);
    // Nobody installs a driver between two attempts: the connect ends at once.
    lastFailure_ = {unusable_, std::string(d2xxtext::kInstall) + d2xxtext::kThenConnect, true};
    error = OneLine(lastFailure_);
    return false;
}

// The error text can be dropped, since a failing Load has already put its reason in unusable_ and
// lastFailure_.
bool D2xxApi::Ready() {
    if (Loaded()) return true;
    std::string error;
    return Load(error);
}

OpenFailure D2xxApi::DriverProblem() {
    // Ready takes and releases the mutex inside Load, so it has to be called before the lock
    // below.
    if (Ready()) return {};
    std::lock_guard lock(mutex_);
    return {unusable_, d2xxtext::kInstall, true};
}

void D2xxApi::Remember(OpenFailure why) {
    // Takes the lock itself, so it must not be called from code that holds mutex_.
    std::lock_guard lock(mutex_);
    lastFailure_ = std::move(why);
}

OpenFailure D2xxApi::LastOpenFailure() const {
    // Returns a copy made under the lock, as another thread's open may replace the text at any
    // moment.
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

// The common end of both opens. A status without a text of its own stores an empty reason, so that
// the reason of an earlier open is not shown for this one.
LinkStatus D2xxApi::Opened(LinkStatus status, void* driverHandle, FtdiHandle& handle) {
    if (status != status::Ok) {
        // The driver says 3 for a device someone holds; it cannot say who.
        Remember(status == status::DeviceNotOpened
                     ? OpenFailure{"the FTDI device is open in another program",
                                   "close that program, then connect again"}
                     : OpenFailure{});
        return status;
    }
    auto device = std::make_unique<Device>();
    device->driver = driverHandle;
    // From here the caller owns the Device through the handle, and Close is what frees it.
    handle = device.release();
    Remember({});
    return status::Ok;
}

LinkStatus D2xxApi::OpenByIndex(std::uint32_t index, FtdiHandle& handle) {
    // Null on every failing path, and a later call with it answers InvalidHandle. Without a driver
    // the function returns before Opened, which would overwrite the reason Load has just stored.
    handle = nullptr;
    // No driver, no link at all: "CAN'T OPEN USB LINK...", not a missing device.
    if (!Ready()) return status::InvalidHandle;
    DriverHandle driver = nullptr;
    const auto st = static_cast<LinkStatus>(fn_->open(index, &driver));
    return Opened(st, driver, handle);
}

LinkStatus D2xxApi::OpenBySerial(const std::string& serial, FtdiHandle& handle) {
    handle = nullptr;
    if (!Ready()) return status::InvalidHandle;
    DriverHandle driver = nullptr;
    std::string text = serial;  // the library takes a non-const pointer
    const auto st = static_cast<LinkStatus>(fn_->openBy(text.data(), kOpenBySerialNumber, &driver));
    return Opened(st, driver, handle);
}

LinkStatus D2xxApi::SetResetPipeRetryCount(FtdiHandle handle, std::uint32_t count) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->setResetPipeRetryCount(h, count); });
}

LinkStatus D2xxApi::ResetDevice(FtdiHandle handle) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->resetDevice(h); });
}

LinkStatus D2xxApi::SetBaudRate(FtdiHandle handle, std::uint32_t baud) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->setBaudRate(h, baud); });
}

LinkStatus D2xxApi::SetDataCharacteristics(FtdiHandle handle, std::uint8_t wordLength,
                                           std::uint8_t stopBits, std::uint8_t parity) {
    return OnDevice(handle, [&](DriverHandle h) {
        return fn_->setDataCharacteristics(h, wordLength, stopBits, parity);
    });
}

LinkStatus D2xxApi::SetFlowControl(FtdiHandle handle, std::uint16_t mode, std::uint8_t xon,
                                   std::uint8_t xoff) {
    return OnDevice(handle,
                    [&](DriverHandle h) { return fn_->setFlowControl(h, mode, xon, xoff); });
}

LinkStatus D2xxApi::SetDtr(FtdiHandle handle) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->setDtr(h); });
}

LinkStatus D2xxApi::ClrDtr(FtdiHandle handle) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->clrDtr(h); });
}

LinkStatus D2xxApi::SetRts(FtdiHandle handle) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->setRts(h); });
}

LinkStatus D2xxApi::ClrRts(FtdiHandle handle) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->clrRts(h); });
}

LinkStatus D2xxApi::Purge(FtdiHandle handle, std::uint32_t mask) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->purge(h, mask); });
}

// The Device outlives the cycle, so Close is still needed to free it.
LinkStatus D2xxApi::CyclePort(FtdiHandle handle) {
    return OnDevice(handle, [&](DriverHandle h) { return fn_->cyclePort(h); });
}

LinkStatus D2xxApi::SetTimeouts(FtdiHandle handle, std::uint32_t readMs, std::uint32_t writeMs) {
    Device* device = DeviceOf(handle);
    if (device == nullptr || !Loaded()) return status::InvalidHandle;
    // With readMs 1000 the driver gets 50 and Read repeats up to the 1000 kept below; with 20 the
    // driver gets 20. The values are kept only on success, so after a failure Read goes on with
    // the earlier ones.
    const auto st = static_cast<LinkStatus>(
        fn_->setTimeouts(device->driver, std::min(readMs, kSliceMs), writeMs));
    if (st == status::Ok) {
        device->readMs = readMs;
        device->sliced = true;
    }
    return st;
}

LinkStatus D2xxApi::Read(FtdiHandle handle, std::uint8_t* buffer, std::uint32_t n,
                         std::uint32_t& got) {
    got = 0;
    Device* device = DeviceOf(handle);
    if (device == nullptr || !Loaded()) return status::InvalidHandle;
    // One deadline for the whole read, so bytes that trickle in do not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(device->readMs.load());
    // Say n is 10 and readMs 120, and 4 bytes come in the first slice. The next slices ask for 6
    // at buffer + 4; the one begun at 100 ms ends near 150, past the deadline, and the read
    // answers Ok with got 4. The test at the end gives even a zero timeout one driver call.
    do {
        if (device->cancelled) break;
        DWORD delivered = 0;
        const auto st =
            static_cast<LinkStatus>(fn_->read(device->driver, buffer + got, n - got, &delivered));
        // The cap keeps n - got from wrapping below zero. Counted before the status check, so
        // bytes that came with an error are still reported.
        got += std::min<std::uint32_t>(delivered, n - got);
        if (st != status::Ok) return st;
    } while (device->sliced && got < n && Clock::now() < deadline);
    return status::Ok;
}

LinkStatus D2xxApi::Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t n,
                          std::uint32_t& written) {
    written = 0;
    Device* device = DeviceOf(handle);
    if (device == nullptr || !Loaded()) return status::InvalidHandle;
    DWORD sent = 0;
    // The const_cast is there because write shares its function type with read, which needs a
    // writable buffer.
    const auto st = static_cast<LinkStatus>(
        fn_->write(device->driver, const_cast<std::uint8_t*>(bytes), n, &sent));
    // Set whatever the status, so a failed write still tells how much the driver took.
    written = std::min<std::uint32_t>(sent, n);
    return st;
}

void D2xxApi::SetIoCancelled(FtdiHandle handle, bool cancelled) {
    // Touches only the flag and never the library, so it does not wait for a Read in progress;
    // that one sees the flag when its current slice ends.
    if (Device* device = DeviceOf(handle)) device->cancelled = cancelled;
}

LinkStatus D2xxApi::Close(FtdiHandle handle) {
    Device* device = DeviceOf(handle);
    if (device == nullptr || !Loaded()) return status::InvalidHandle;
    const auto st = static_cast<LinkStatus>(fn_->close(device->driver));
    // Deleted even when the driver reports an error, so the handle is finished after this call
    // whatever the status.
    delete device;
    return st;
}

LinkStatus D2xxApi::CreateDeviceInfoList(std::uint32_t& count) {
    count = 0;
    if (!Ready()) return status::DeviceNotFound;
    DWORD n = 0;
    const auto st = static_cast<LinkStatus>(fn_->createDeviceInfoList(&n));
    // A failed listing leaves count at 0, so a loop over the entries does nothing.
    if (st == status::Ok) count = n;
    return st;
}

LinkStatus D2xxApi::GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& flags,
                                        std::string& serial) {
    if (!Ready()) return status::DeviceNotFound;
    // The library wants a place for each of these values; only the flags and the serial number are
    // passed on.
    DWORD f = 0, type = 0, id = 0, location = 0;
    // Zeroed, so that a call that writes nothing gives an empty serial number.
    char serialText[kSerialBuffer] = {};
    char description[kDescriptionBuffer] = {};
    DriverHandle driver = nullptr;
    const auto st = static_cast<LinkStatus>(fn_->getDeviceInfoDetail(
        index, &f, &type, &id, &location, serialText, description, &driver));
    flags = f;
    // A driver that fills the whole buffer leaves no terminator.
    serial.assign(serialText, strnlen(serialText, sizeof serialText));
    return st;
}

}  // namespace linamp
