// The Win32 front end's own small rules: the common dialogs' filters, the
// COM port dialog's scroll steps, and each program's instance guard: its
// names, how it reads the system's answers, and its mutex's security.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <string>

#include "profile/ProgramProfile.h"
#include "ui/win32/Win32Dialogs.h"
#include "ui/win32/Win32Program.h"
#include "ui/win32/WinText.h"

namespace linamp::win32 {
namespace {

TEST(DialogFilter, ShowsTheTextAndMatchesThePattern) {
    using namespace std::string_literals;
    const struct {
        const char* filter;
        std::wstring expected;
    } cases[] = {
        {"Bitmap file (.bmp) (*.bmp)", L"Bitmap file (.bmp)\0*.bmp\0\0"s},
        {"Package file (.pk1) (*.pk1)", L"Package file (.pk1)\0*.pk1\0\0"s},
        {"Anything", L"Anything\0*.*\0\0"s},
    };
    for (const auto& c : cases) EXPECT_EQ(DialogFilter(c.filter), c.expected) << c.filter;
}

TEST(ShownText, DropsTheAcceleratorMarksAndTheShortcut) {
    EXPECT_EQ(ShownText(L"&Home display && keypad\tCtrl+H"), L"Home display & keypad");
    EXPECT_EQ(ShownText(L"Display Preset &1"), L"Display Preset 1");
}

TEST(ComPortScrollBar, StepsByOneAndSixteenWithinNoneTo256) {
    const struct {
        int from, request, track, to;
    } cases[] = {
        {5, SB_LINERIGHT, 0, 6}, {0, SB_LINELEFT, 0, 0},     {250, SB_PAGERIGHT, 0, 256},
        {20, SB_PAGELEFT, 0, 4}, {3, SB_THUMBTRACK, 77, 77}, {3, SB_THUMBPOSITION, 256, 256},
        {100, SB_LEFT, 0, 0},    {100, SB_RIGHT, 0, 256},    {42, SB_ENDSCROLL, 0, 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollTo(c.from, c.request, c.track, ComDialog().maxPort, ComDialog().largeStep),
                  c.to)
            << c.from << " request " << c.request;
}

TEST(InstanceGuardNames, EachProgramHasItsOwn) {
    const struct {
        const ProgramProfile& profile;
        const char *mutex, *bringForward, *connectNow, *configDialog;
    } cases[] = {
        {UsbProfile(), "OneInstance_Linamp_USB_Allowed", "OnlyOne_Linamp_USB",
         "AutoOpenConnection_USB", ""},
        {SerialProfile(), "OneInstanceLinampAllowed", "OnlyOneLinamp", "AutoOpenConnection_232",
         "AutoConfigConnection_232"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.profile.mutexName, c.mutex);
        EXPECT_EQ(c.profile.bringForwardMessage, c.bringForward);
        EXPECT_EQ(c.profile.connectNowMessage, c.connectNow);
        EXPECT_EQ(c.profile.configDialogMessage, c.configDialog);
    }
    // The two programs never act on each other's requests.
    EXPECT_NE(RegisterWindowMessageW(Wide(UsbProfile().connectNowMessage).c_str()),
              RegisterWindowMessageW(Wide(SerialProfile().connectNowMessage).c_str()));
}

// The system's answers to the guard's two calls, as a test gives them.
struct Answer {
    bool handle;  // a handle, or null
    DWORD error;  // GetLastError after the call
};
struct FakeMutex {
    static inline Answer open{}, create{};
    static inline int opens = 0, creates = 0;
    static HANDLE Give(const Answer& a) {
        HANDLE h = a.handle ? CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr;
        SetLastError(a.error);
        return h;
    }
    static HANDLE Open(const wchar_t*) {
        ++opens;
        return Give(open);
    }
    static HANDLE Create(const wchar_t*) {
        ++creates;
        return Give(create);
    }
};

// A first instance running elevated keeps its mutex from the user's later,
// non-elevated starts: access denied, where the mutex exists, is another
// instance, and only a name that nothing holds makes a first one.
TEST(InstanceGuard, TellsARunningInstanceFromWhatTheSystemAnswers) {
    constexpr Answer kNone{false, ERROR_FILE_NOT_FOUND};
    const struct {
        const char* name;
        Answer open, create;
        InstanceRole role;
        int creates;
    } rows[] = {
        {"opened: one runs", {true, ERROR_SUCCESS}, kNone, InstanceRole::Second, 0},
        {"open denied: one runs elevated", {false, ERROR_ACCESS_DENIED}, kNone,
         InstanceRole::Second, 0},
        {"created", kNone, {true, ERROR_SUCCESS}, InstanceRole::First, 1},
        {"created at the same moment by another", kNone, {true, ERROR_ALREADY_EXISTS},
         InstanceRole::Second, 1},
        {"create denied: made meanwhile, elevated", kNone, {false, ERROR_ACCESS_DENIED},
         InstanceRole::Second, 1},
        {"the name is another kind of object: run unguarded", {false, ERROR_INVALID_HANDLE},
         {false, ERROR_INVALID_HANDLE}, InstanceRole::First, 1},
    };
    static constexpr MutexCalls fake{&FakeMutex::Open, &FakeMutex::Create};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FakeMutex::open = r.open;
        FakeMutex::create = r.create;
        FakeMutex::opens = FakeMutex::creates = 0;
        const InstanceGuard guard(SerialProfile(), fake);
        EXPECT_EQ(guard.Role(), r.role);
        EXPECT_EQ(FakeMutex::opens, 1);
        EXPECT_EQ(FakeMutex::creates, r.creates);
    }
}

// The mutex the guard makes: one more start of the user is the second, an
// ended first leaves the name free, and its security lets in every process of
// the user whatever its elevation (what the system then does with an elevated
// first instance only a real Windows shows).
TEST(InstanceGuard, ItsMutexLetsTheUsersOtherStartsIn) {
    ProgramProfile profile = SerialProfile();
    profile.mutexName = "LinampGuardTest";
    {
        const InstanceGuard first(profile);
        ASSERT_EQ(first.Role(), InstanceRole::First);
        EXPECT_EQ(InstanceGuard(profile).Role(), InstanceRole::Second);

        HANDLE mutex = OpenMutexW(READ_CONTROL, FALSE, L"LinampGuardTest");
        ASSERT_NE(mutex, nullptr);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL dacl = nullptr;
        ASSERT_EQ(GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
                  ERROR_SUCCESS);
        CloseHandle(mutex);
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
        BYTE user[256];
        DWORD size = sizeof user;
        ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
        CloseHandle(token);
        const PSID self = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
        ACCESS_MASK granted = 0;
        ASSERT_NE(dacl, nullptr) << "a null DACL would let everybody in";
        for (WORD i = 0; i < dacl->AceCount; ++i) {
            ACE_HEADER* ace = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
            if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
            auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
            if (EqualSid(&allowed->SidStart, self)) granted |= allowed->Mask;
        }
        LocalFree(descriptor);
        EXPECT_EQ(granted & (SYNCHRONIZE | MUTEX_MODIFY_STATE), SYNCHRONIZE | MUTEX_MODIFY_STATE);
        // Its label: no higher than medium, where the user's own starts run.
        mutex = OpenMutexW(READ_CONTROL, FALSE, L"LinampGuardTest");
        ASSERT_NE(mutex, nullptr);
        PACL sacl = nullptr;
        ASSERT_EQ(GetSecurityInfo(mutex, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                                  nullptr, nullptr, &sacl, &descriptor),
                  ERROR_SUCCESS);
        CloseHandle(mutex);
        DWORD level = ~DWORD{0};
        for (WORD i = 0; sacl && i < sacl->AceCount; ++i) {
            ACE_HEADER* ace = nullptr;
            ASSERT_TRUE(GetAce(sacl, i, reinterpret_cast<void**>(&ace)));
            if (ace->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) continue;
            const PSID label = &reinterpret_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace)->SidStart;
            level = *GetSidSubAuthority(label, *GetSidSubAuthorityCount(label) - 1);
        }
        LocalFree(descriptor);
        EXPECT_EQ(level, DWORD(SECURITY_MANDATORY_MEDIUM_RID));
    }
    EXPECT_EQ(InstanceGuard(profile).Role(), InstanceRole::First);
}

}  // namespace
}  // namespace linamp::win32
