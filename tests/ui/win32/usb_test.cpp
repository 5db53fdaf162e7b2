// The USB link over FTD2XX.DLL bound by ordinal: the stand-in library beside
// this program reaches the simulated device that ampsim serves over TCP. The
// DeviceLink contract runs over it too.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AmpsimConsole.h"
#include "DeviceLinkContract.h"
#include "LinkProbe.h"
#include "link/CheckStatus.h"
#include "link/usb/D2xxApi.h"
#include "link/usb/UsbLink.h"
#include "platform/WholeFile.h"
#include "profile/ProgramProfile.h"
#include "protocol/Frames.h"
#include "session/WindowTexts.h"

namespace linamp::test {
namespace {

using Clock = std::chrono::steady_clock;

// Not a default of ours or of ampsim's: the serial number really travels.
const std::string kSerial = "WUSB-3K9";

TEST(D2xxLoad, TheStandInBindsEveryFunction) {
    D2xxApi api;
    std::string error;
    EXPECT_TRUE(api.Load(error)) << error;
    EXPECT_TRUE(api.Loaded());
    EXPECT_TRUE(api.Load(error)) << "a second Load is harmless";
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const std::string kConnectMend =
    "install the FTDI D2XX driver from the adapter's maker, then connect again";

TEST(D2xxLoad, AMissingLibraryOrFunctionIsSaidOnceWithItsMendAndNothingCrashes) {
    const std::string folder = Utf8FromWide(ProgramFolder());
    // A file of the name that is no library at all.
    const std::wstring broken = ProgramFolder() + L"\\FTD2XX_BROKEN.DLL";
    { std::ofstream(std::filesystem::path(broken)) << "not a library\n"; }
    const struct {
        const char* library;
        std::string reason;
    } cases[] = {
        {"FTD2XX_ABSENT.DLL",
         "the FTDI D2XX driver is not installed: FTD2XX_ABSENT.DLL is in none of the folders "
         "Windows looks in for it (the program's folder " +
             folder + ", the system folder "},
        {"ftd2xx_partial.dll", folder + "\\ftd2xx_partial.dll has no function at ordinal 72 "
                                        "(get device-information detail)"},
        {"FTD2XX_BROKEN.DLL",
         "the FTDI D2XX driver " + folder + "\\FTD2XX_BROKEN.DLL could not be loaded: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        D2xxApi api(c.library);
        std::string error;
        EXPECT_FALSE(api.Load(error));
        EXPECT_FALSE(api.Loaded());
        EXPECT_TRUE(error.starts_with(c.reason)) << error;
        // The system's text names the file, not "%1".
        EXPECT_EQ(error.find("%1"), std::string::npos) << error;
        EXPECT_EQ(Count(error, "D2XX driver from the adapter's maker"), 1u) << error;

        // The terminal's own calls: a clear failure, never a crash. No
        // driver is no link at all, and no later attempt would find one.
        UsbLink link(api);
        EXPECT_EQ(link.Open(), status::InvalidHandle);
        const OpenFailure why = link.LastOpenFailure();
        EXPECT_TRUE(why.reason.starts_with(c.reason)) << why.reason;
        EXPECT_EQ(why.mend, kConnectMend);
        EXPECT_TRUE(why.lasting);
        EXPECT_EQ(CountDevices(api), 0u);
        EXPECT_NE(GetDeviceDetail(api).status, status::Ok);
        std::uint32_t got = 7;
        std::uint8_t byte = 0;
        EXPECT_EQ(api.Read(nullptr, &byte, 1, got), status::InvalidHandle);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(api.SetDtr(nullptr), status::InvalidHandle);
    }
    DeleteFileW(broken.c_str());
}

// A folder on PATH of this process only, gone at the end.
class PathFolder {
public:
    PathFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"linamp-path-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        wchar_t path[32768];
        const DWORD n = GetEnvironmentVariableW(L"PATH", path, 32768);
        oldPath_.assign(path, n);
        SetEnvironmentVariableW(L"PATH", (oldPath_ + L";" + folder_).c_str());
    }
    ~PathFolder() {
        SetEnvironmentVariableW(L"PATH", oldPath_.c_str());
        // A library loaded from here stays until the process ends.
        RemoveDirectoryW(folder_.c_str());
    }
    const std::wstring& Folder() const { return folder_; }

private:
    std::wstring folder_, oldPath_;
};

TEST(D2xxLoad, ADriverPutInPlaceAfterTheStartIsFoundByTheNextConnectAndAcquire) {
    ASSERT_TRUE(AmpsimConsole().Present()) << "run under tests/ui/win32/with-ampsim";
    PathFolder onPath;
    // Names no other test loads: each row's library is a module of its own.
    const struct {
        const char* where;
        std::wstring folder;
        const char* library;
    } cases[] = {
        {"beside the program", ProgramFolder(), "FTD2XX_LATE_BESIDE.DLL"},
        {"in a folder on PATH", onPath.Folder(), "FTD2XX_LATE_PATH.DLL"},
    };
    const std::wstring standin = ProgramFolder() + L"\\FTD2XX.dll";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::wstring library = c.folder + L"\\" + WidePath(c.library);
        // Left by an earlier run, which could not remove what it had loaded.
        DeleteFileW(library.c_str());
        ASSERT_EQ(GetFileAttributesW(library.c_str()), INVALID_FILE_ATTRIBUTES);

        D2xxApi api(c.library);
        UsbLink link(api);
        link.SetIdAddressing(true, kSerial);
        EXPECT_EQ(link.Open(), status::InvalidHandle);
        EXPECT_NE(link.LastOpenFailure().reason.find("the FTDI D2XX driver is not installed"),
                  std::string::npos);
        const AcquireAnswer none = AcquireAnswerFrom(api);
        EXPECT_FALSE(none.acquired);
        EXPECT_TRUE(none.text.starts_with("The FTDI D2XX driver is not installed: ")) << none.text;
        EXPECT_EQ(Count(none.text, "D2XX driver from the adapter's maker"), 1u) << none.text;
        EXPECT_NE(none.text.find("try pressing \"Acquire ID string\" again"), std::string::npos);

        ASSERT_TRUE(CopyFileW(standin.c_str(), library.c_str(), TRUE)) << GetLastError();
        EXPECT_EQ(AcquireAnswerFrom(api), (AcquireAnswer{true, kSerial, AcquiredText(kSerial)}));
        ASSERT_EQ(link.Open(), status::Ok) << OneLine(link.LastOpenFailure());
        const StatusChecker checker(UsbProfile());
        EXPECT_NO_THROW(link.Configure(checker));
        // Online: the amplifier answers a query.
        std::uint32_t written = 0;
        ASSERT_EQ(link.Write(kQueryFrame.data(), std::uint32_t(kQueryFrame.size()), written),
                  status::Ok);
        std::uint8_t header[3] = {};
        std::uint32_t got = 0;
        EXPECT_EQ(link.Read(header, 3, got), status::Ok);
        EXPECT_EQ(got, 3u);
        EXPECT_EQ(header[0], 0xAA);
        link.Close();
        // The simulator lets the device go once it has seen the connection end.
        Within(kWaitPatience,
               [&] { return CountDevices(api) == 1 && GetDeviceDetail(api).flags == 0; });
    }
}

class D2xxDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Present()) << "run under tests/ui/win32/with-ampsim";
        std::string error;
        ASSERT_TRUE(api_.Load(error)) << error;
    }
    // Opened by the serial number and configured as a connect does it.
    void Connect(UsbLink& link) {
        link.SetIdAddressing(true, kSerial);
        ASSERT_EQ(link.Open(), status::Ok) << OneLine(link.LastOpenFailure());
        link.Configure(checker_);
    }
    std::string Status() { return sim_.Ask("status", "frames: "); }

    AmpsimConsole sim_;
    D2xxApi api_;
    StatusChecker checker_{UsbProfile()};
};

TEST_F(D2xxDevice, ListsOpensAndConfiguresTheDevice) {
    ASSERT_EQ(CountDevices(api_), 1u);
    DeviceDetail detail = GetDeviceDetail(api_);
    EXPECT_EQ(detail.status, status::Ok);
    EXPECT_EQ(detail.flags, 0u);
    EXPECT_EQ(detail.serial, kSerial);

    UsbLink link(api_);
    link.SetIdAddressing(true, "WUSB-OTHER");
    EXPECT_EQ(link.Open(), status::DeviceNotFound);
    ASSERT_NO_FATAL_FAILURE(Connect(link));

    // Held by us: listed with bit 0 of its flags, and no one else opens it.
    ASSERT_EQ(CountDevices(api_), 1u);
    detail = GetDeviceDetail(api_);
    EXPECT_EQ(detail.flags & ftdi::FlagOpened, ftdi::FlagOpened);
    UsbLink second(api_);
    EXPECT_EQ(second.Open(), status::DeviceNotOpened);

    // The configuration reached the device.
    EXPECT_NE(Status().find("lines: DTR set, RTS clear"), std::string::npos) << sim_.Output();
    EXPECT_NE(sim_.Ask("usb", "connections: ").find("line: 115200 8N1\n"), std::string::npos)
        << sim_.Output();

    // Let go, the device opens again, now as the first one listed.
    link.Close();
    link.SetIdAddressing(false, kSerial);
    // The device lets go once the simulator has seen the connection end.
    LinkStatus st = status::DeviceNotOpened;
    Within(kWaitPatience, [&] { return (st = link.Open()) != status::DeviceNotOpened; });
    EXPECT_EQ(st, status::Ok) << OneLine(link.LastOpenFailure());
}

TEST_F(D2xxDevice, AReadWaitsTheTimeoutSetForAnUpdate) {
    UsbLink link(api_);
    ASSERT_NO_FATAL_FAILURE(Connect(link));
    std::uint8_t buffer[3];
    std::uint32_t got = 9;
    // Nothing asked, nothing comes: the read waits out the update's timeout.
    ASSERT_EQ(link.SetTimeouts(3000, 3000), status::Ok);
    const auto start = Clock::now();
    EXPECT_EQ(link.Read(buffer, 3, got), status::Ok);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
    EXPECT_EQ(got, 0u);
}

// The same device through the DeviceLink contract every link keeps.
class D2xxFarEnd : public LinkUnderTest {
public:
    D2xxFarEnd() {
        std::string error;
        EXPECT_TRUE(api_.Load(error)) << error;
    }
    std::unique_ptr<DeviceLink> Make() override {
        auto link = std::make_unique<UsbLink>(api_);
        link->SetIdAddressing(true, kSerial);
        return link;
    }
    std::string Ask(const std::string& line, const std::string& text) override {
        return sim_.Ask(line, text);
    }
    bool UsbProgram() const override { return true; }
    LinkStatus HeldStatus() const override { return status::DeviceNotOpened; }
    // The driver's read returns what it had when the handle was let go.
    LinkStatus ClosedReadStatus() const override { return status::Ok; }

private:
    AmpsimConsole sim_;
    D2xxApi api_;
};

LINAMP_DEVICE_LINK_CONTRACT(D2xx,
                            LinkCase{"standin", [] { return std::make_unique<D2xxFarEnd>(); }});

}  // namespace
}  // namespace linamp::test
