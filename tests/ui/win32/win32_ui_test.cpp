// The Win32 front end's own small rules: the common dialogs' filters, the
// COM port dialog's scroll steps, and each program's instance guard names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "profile/ProgramProfile.h"
#include "ui/win32/Win32Dialogs.h"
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

}  // namespace
}  // namespace linamp::win32
