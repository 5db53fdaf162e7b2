// The connection windows' data: the texts both front ends show byte for
// byte, and places that keep every control inside its dialog and frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/WindowTexts.h"

namespace linamp {
namespace {

// The texts are held as std::string, so the comparison is by content and not by pointer. The space
// at the end of the COM caption and the line breaks in the messages count as part of the text.
TEST(WindowTexts, TheirOwnWords) {
    const struct {
        const char* what;
        std::string shown, expected;
    } cases[] = {
        {"abort", WaitWindow().abortText, "Abort process"},
        {"COM caption", ComDialog().caption, "Linamp_232: Virtual Com Port "},
        {"COM label", ComDialog().label.text, "&COM Port:"},
        {"USB caption", UsbDialog().caption, "Linamp_USB: Configure connection"},
        {"USB label", UsbDialog().label.text, "FTDI device ID string"},
        {"USB check", UsbDialog().check.text, "&Enable ID Addressing"},
        {"USB acquire", UsbDialog().acquire.text, "&Acquire ID string"},
        {"USB boxes", UsbDialog().boxCaption, "Linamp_USB"},
        {"no device", acquiretext::NoDevice,
         "There is no USB device linked to the system.\nPlease connect an ORVANT linear "
         "amplifier\nand try pressing \"Acquire ID string\" again."},
        {"several", acquiretext::SeveralDevices,
         "There is more than 1 USB device linked to the system.\nPlease disconnect all but the "
         "ORVANT linear amplifier\nand try pressing \"Acquire ID string\" again."},
        {"read failed", acquiretext::ReadFailed,
         "Data acquisition error thru the USB data-link.\nTry pressing \"Acquire ID string\" "
         "again."},
        {"acquired", AcquiredText("FT4XK7Q2"),
         "USB_ID string [FT4XK7Q2] has been\ncorrectly acquired thru the USB data-link."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.what;
}

// Port 0 stands for no port. The colours carry red in the lowest byte, as a Windows COLORREF does:
// 0x00FFFF is red plus green, hence yellow, where an RRGGBB reading would make it cyan.
TEST(WindowTexts, ComReadoutNamesThePortInLimeOrNoneInYellow) {
    const struct {
        int port;
        ComReadout readout;
    } cases[] = {
        {0, {"NONE", 0x00FFFF}},
        {1, {"COM1", 0x00FF00}},
        {173, {"COM173", 0x00FF00}},
        {256, {"COM256", 0x00FF00}},
    };
    for (const auto& c : cases) EXPECT_EQ(ComReadoutOf(c.port), c.readout) << c.port;
    // The highest port of the scroll bar matches the last row above, COM256.
    EXPECT_EQ(ComDialog().maxPort, 256);
    EXPECT_EQ(ComDialog().smallStep, 1);
    EXPECT_EQ(ComDialog().largeStep, 16);
    EXPECT_EQ(ComDialog().readoutBack, 0u);
}

TEST(WindowTexts, WaitWindowHoldsItsBarAndButtonAndFillsItsBarInAHundredAttempts) {
    const WaitWindowLayout& w = WaitWindow();
    EXPECT_EQ(w.size, (BoxSize{245, 101}));
    // The bar advances 3 for each attempt, so 100 attempts bring it to 300, its full length.
    EXPECT_EQ(w.barMax, 100 * 3);
    // Three gaps go into the height: above the bar, between bar and button, and below the button.
    // The width needs only one on either side of the button.
    EXPECT_LE(3 * w.gap + w.barHeight + w.buttonHeight, w.size.height);
    EXPECT_LE(2 * w.gap + w.buttonMinWidth, w.size.width);
}

// The device count and the entry come in as callbacks, so the test can see what was asked for as
// well as what was answered. The order is driver, then count, then entry, and each step is reached
// only if the one before it allows it.
TEST(WindowTexts, AcquireReadsTheEntryOnlyForOneDeviceAndTakesItsStringOnlyUnflagged) {
    // An empty OpenFailure means that the driver opened.
    const OpenFailure driverOk{};
    const OpenFailure noDriver{
        "the FTDI D2XX driver is not installed: FTD2XX.DLL is in none of "
        "the folders Windows looks in for it",
        "install the FTDI D2XX driver from the adapter's maker", true};
    // The answer is built from the failure's own reason and remedy: each gets a capital first
    // letter, a full stop and a line break part them, and the hint to press the button again
    // follows the remedy.
    const std::string noDriverText =
        "The FTDI D2XX driver is not installed: FTD2XX.DLL is in none of the folders Windows looks "
        "in for it.\nInstall the FTDI D2XX driver from the adapter's maker, then try pressing "
        "\"Acquire ID string\" again.";
    const struct {
        OpenFailure driver;
        std::uint32_t devices;
        // The first number is the read's status and the second its flags; either one being nonzero
        // makes the read a failure. The rows that fail still carry a good-looking string, so an
        // answer that let it through would not match.
        AcquireRead entry;
        AcquireAnswer answer;
        // How often each callback must have run: one device gives 1 and 1, none or several give 1
        // and 0, and a missing driver gives 0 and 0.
        int counts, reads;
    } cases[] = {
        {driverOk, 0, {0, 0, "FT4XK7Q2"}, {false, "", acquiretext::NoDevice}, 1, 0},
        {driverOk, 2, {0, 0, "FT4XK7Q2"}, {false, "", acquiretext::SeveralDevices}, 1, 0},
        // The driver's count is unsigned: a negative one is very many.
        {driverOk, 0xFFFFFFFF, {0, 0, "FT4XK7Q2"}, {false, "", acquiretext::SeveralDevices}, 1, 0},
        {driverOk, 1, {4, 0, "FT4XK7Q2"}, {false, "", acquiretext::ReadFailed}, 1, 1},
        {driverOk, 1, {0, 1, "FT4XK7Q2"}, {false, "", acquiretext::ReadFailed}, 1, 1},
        {driverOk, 1, {0, 0, "FT4XK7Q2"}, {true, "FT4XK7Q2", AcquiredText("FT4XK7Q2")}, 1, 1},
        // No driver: said as such, not as "no device", and nothing is asked of it.
        {noDriver, 1, {0, 0, "FT4XK7Q2"}, {false, "", noDriverText}, 0, 0},
        {noDriver, 0, {0, 0, "FT4XK7Q2"}, {false, "", noDriverText}, 0, 0},
    };
    for (const auto& c : cases) {
        // The counters start again for each row, since both lambdas below count into them by
        // reference.
        int counts = 0, reads = 0;
        const AcquireAnswer answer = AcquireAnswerOf(
            c.driver,
            [&] {
                ++counts;
                return c.devices;
            },
            [&] {
                ++reads;
                return c.entry;
            });
        SCOPED_TRACE(testing::Message() << c.driver.reason << " " << c.devices << " "
                                        << c.entry.status << " " << c.entry.flags);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(reads, c.reads);
    }
}

// A control's box with the name that a failed check prints.
struct Placed {
    const char* name;
    Box box;
};

// Every control in the client area and none over another; those named
// inside lie within the frame, the others outside it.
void ExpectLaidOut(BoxSize client, Box bevel, const std::vector<Placed>& inside,
                   const std::vector<Placed>& outside) {
    const Box all{0, 0, client.width, client.height};
    EXPECT_TRUE(all.Contains(bevel));
    // Both groups go into one list, so that a control inside the frame is also compared with those
    // outside it. The frame stays out of the list, because the controls inside overlap it by
    // design.
    std::vector<Placed> controls = inside;
    controls.insert(controls.end(), outside.begin(), outside.end());
    for (const Placed& c : inside) EXPECT_TRUE(bevel.Contains(c.box)) << c.name;
    // Not overlapping is more than not being contained: a button that only touches into the frame
    // fails here.
    for (const Placed& c : outside) EXPECT_FALSE(bevel.Overlaps(c.box)) << c.name;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(all.Contains(controls[i].box)) << controls[i].name;
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].box.Overlaps(controls[j].box))
                << controls[i].name << " and " << controls[j].name;
    }
}

// The client sizes are pinned to exact numbers, while the controls are checked only by how they
// lie to each other and to the frame, so a control can be moved without changing this test as long
// as it stays clear of the rest.
TEST(WindowTexts, DialogsKeepTheirControlsApartAndInside) {
    const ComDialogLayout& com = ComDialog();
    EXPECT_EQ(com.client, (BoxSize{218, 160}));
    ExpectLaidOut(com.client, com.bevel,
                  {{"label", com.label.box},
                   {"readout", com.readout.box},
                   {"scroll bar", com.scrollBar.box},
                   {"device", com.device.box}},
                  {{"OK", com.ok.box}, {"Cancel", com.cancel.box}});
    // The label ends short of the readout it names, on the same line.
    EXPECT_LT(com.label.box.Right(), com.readout.box.left);
    // Equal tops put the label and the readout on one line; the check before it keeps the label
    // from running into the number.
    EXPECT_EQ(com.label.box.top, com.readout.box.top);

    const UsbDialogLayout& usb = UsbDialog();
    EXPECT_EQ(usb.client, (BoxSize{313, 158}));
    ExpectLaidOut(usb.client, usb.bevel,
                  {{"label", usb.label.box},
                   {"ID", usb.id.box},
                   {"check", usb.check.box},
                   {"acquire", usb.acquire.box}},
                  {{"OK", usb.ok.box}, {"Cancel", usb.cancel.box}});
    // The family is a C string, so STREQ compares its characters; EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(usb.idFont.family, "Courier");
    EXPECT_EQ(usb.idFont.size, 13);
    EXPECT_EQ(usb.idFont.unit, FontSpec::Unit::Pixels);
    EXPECT_STREQ(com.readoutFont.family, "MS Sans Serif");
    EXPECT_EQ(com.readoutFont.weight, FontSpec::kBold);
}

}  // namespace
}  // namespace linamp
