// The USB ID addressing dialog as the main window runs it, on a fake driver.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "FakeFtdiApi.h"
#include "GuiFixture.h"
#include "WindowFit.h"
#include "ui/qt/programs/TdlgPreferences.h"
#include "ui/qt/programs/UsbProgramLink.h"

namespace linamp {
namespace {

// Members are destroyed from the last to the first, and that order matters: the window goes before
// the link it points to, and the link before the boxes it shows its messages on.
struct UsbFixture {
    UsbFixture() {
        auto fake = std::make_unique<test::FakeFtdiApi>();
        // The fake is owned by the link after the move below. This pointer is kept so that a test
        // can set its answers and read its calls.
        ftdi = fake.get();
        link = std::make_unique<UsbProgramLink>(std::move(fake), idBoxes);
        f = std::make_unique<test::FormFixture>(UsbProfile(), link.get());
        f->form->show();
    }
    // Shows the dialog through the main window's action; act runs while it is up.
    void RunDialog(const std::function<void(TdlgPreferences&)>& act, bool ok) {
        // Replaces the modal run of the dialog. The result given to done and the one returned must
        // agree, as the dialog acts on the first and the window on the second.
        f->dialogs.onExec = [&](QDialog& d) {
            auto& dlg = static_cast<TdlgPreferences&>(d);
            dlg.show();  // activates it
            act(dlg);
            dlg.done(ok ? QDialog::Accepted : QDialog::Rejected);
            return ok ? QDialog::Accepted : QDialog::Rejected;
        };
        // The handler runs inside this call, so the references it captures are still good, and the
        // caller can check settings and boxes as soon as RunDialog returns.
        f->form->actConfigureConnection->trigger();
    }

    test::FakeDialogs idBoxes;  // the dialog's own boxes
    test::FakeFtdiApi* ftdi = nullptr;
    std::unique_ptr<UsbProgramLink> link;
    std::unique_ptr<test::FormFixture> f;
};

TEST(UsbIdDialog, ShowsItsTitleAndTextsWhole) {
    UsbFixture u;
    u.RunDialog(
        [](TdlgPreferences& dlg) {
            // Checked inside the callback, while the dialog is up, because it is finished when
            // RunDialog returns.
            EXPECT_EQ(dlg.height(), 158);
            test::ExpectTitleAndTextsFit(dlg, 313);
        },
        false);
}

// A desktop with light text on dark controls: the ID stays black on white.
TEST(UsbIdDialog, TheIdReadsOnItsWhiteFieldInADarkPalette) {
    // The palette belongs to the whole application, so it is kept here and put back at the end;
    // later tests in the same process would otherwise run dark.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    // Set before the window and dialog are built, so they start out with the dark palette.
    QApplication::setPalette(dark);
    UsbFixture u;
    u.RunDialog(
        [](TdlgPreferences& dlg) {
            EXPECT_EQ(dlg.stID->palette().color(QPalette::Window), QColor(Qt::white));
            // Both roles are checked: with only the background fixed, the desktop's near-white
            // 0xF0 text would stand on white.
            EXPECT_EQ(dlg.stID->palette().color(QPalette::WindowText), QColor(Qt::black));
        },
        false);
    QApplication::setPalette(before);
}

TEST(UsbIdDialog, AcquireAnswersEachDeviceSituation) {
    struct Case {
        std::uint32_t devices;
        std::uint32_t flags;
        const char* driverProblem;
        const char* kind;
        const char* startOfText;
        bool acquired;
    };
    // Just one device with clear flags and a working driver gives an ID. None, more than one, a
    // flagged one or a driver problem each have their own error text.
    const Case cases[] = {
        {0, 0, "", "error", "There is no USB device linked to the system.\n", false},
        {2, 0, "", "error", "There is more than 1 USB device linked to the system.\n", false},
        {1, 1, "", "error", "Data acquisition error thru the USB data-link.\n", false},
        {1, 0, "", "info", "USB_ID string [AMP0042] has been\ncorrectly acquired", true},
        // A device the driver would list, but no driver to list it.
        {1, 0, "the USB library could not start", "error", "The USB library could not start.\n",
         false},
    };
    for (const auto& c : cases) {
        UsbFixture u;
        u.ftdi->deviceCount = c.devices;
        u.ftdi->detailFlags = c.flags;
        u.ftdi->driverProblem = {c.driverProblem, "install it"};
        // Set in every case, also the failing ones, so an empty field there shows that the serial
        // was not taken over.
        u.ftdi->detailSerial = "AMP0042";
        u.RunDialog(
            [&](TdlgPreferences& d) {
                d.btnAcquire->click();
                EXPECT_EQ(d.stID->text(), c.acquired ? "AMP0042" : "");
                EXPECT_EQ(d.cbID->isChecked(), c.acquired);
                // A struck-out font goes with the switch being off, so the look of the text and
                // the check box must agree.
                EXPECT_EQ(d.stID->font().strikeOut(), !c.acquired);
            },
            true);
        ASSERT_EQ(u.idBoxes.boxes.size(), 1u) << c.devices;
        EXPECT_EQ(u.idBoxes.boxes[0].kind, c.kind);
        EXPECT_EQ(u.idBoxes.boxes[0].caption, "Linamp_USB");
        // The driver's own words become the text with a capital first letter: "the USB library
        // could not start" is shown as "The USB library could not start."
        EXPECT_TRUE(u.idBoxes.boxes[0].text.startsWith(c.startOfText))
            << u.idBoxes.boxes[0].text.toStdString();
        // The dialog was ended with OK each time, so a failed acquisition must itself leave the
        // switch off in the stored settings.
        EXPECT_EQ(u.f->form->Settings().ftdiIdEnable, c.acquired);
        EXPECT_EQ(u.f->form->PanelText(4), c.acquired ? "USB_ID: [AMP0042]" : "USB_ID: Not enabled");
    }
}

TEST(UsbIdDialog, CancelKeepsTheWindowsValuesAndTheSwitchNeedsAString) {
    UsbFixture u;
    u.ftdi->deviceCount = 1;
    u.ftdi->detailSerial = "NEWONE";
    u.f->form->Session().EditSettings().ftdiIdString = "OLD1";
    u.f->form->Session().EditSettings().ftdiIdEnable = false;
    // The acquisition succeeds with NEWONE, but the dialog is cancelled. Neither the new string
    // nor the switch may reach the window's settings.
    u.RunDialog([](TdlgPreferences& d) { d.btnAcquire->click(); }, false);
    EXPECT_EQ(u.f->form->Settings().ftdiIdString, "OLD1");
    EXPECT_FALSE(u.f->form->Settings().ftdiIdEnable);

    // The stored string is offered again, struck out while the switch is off.
    u.RunDialog(
        [](TdlgPreferences& d) {
            EXPECT_EQ(d.stID->text(), "OLD1");
            EXPECT_TRUE(d.stID->font().strikeOut());
            // One click turns the switch on, and the strike-out has to go at once, not when the
            // dialog is next opened.
            d.cbID->click();
            EXPECT_FALSE(d.stID->font().strikeOut());
        },
        true);
    EXPECT_TRUE(u.f->form->Settings().ftdiIdEnable);
    EXPECT_EQ(u.f->form->PanelText(4), "USB_ID: [OLD1]");

    // With no string the switch is refused.
    u.f->form->Session().EditSettings().ftdiIdString.clear();
    u.f->form->Session().EditSettings().ftdiIdEnable = false;
    u.RunDialog(
        [](TdlgPreferences& d) {
            d.cbID->click();
            // The click is taken back inside the dialog, so the operator sees the refusal before
            // pressing OK.
            EXPECT_FALSE(d.cbID->isChecked());
        },
        true);
    EXPECT_FALSE(u.f->form->Settings().ftdiIdEnable);
}

TEST(UsbIdDialog, EnabledIdOpensTheDeviceBySerialAtTheNextConnect) {
    UsbFixture u;
    u.f->form->Session().EditSettings().ftdiIdString = "AMP0042";
    u.f->form->Session().EditSettings().ftdiIdEnable = true;
    u.f->form->actOpen->trigger();
    // The connect runs on after the action returns, so the test waits until the session is online
    // before it looks at the calls.
    ASSERT_TRUE(test::Eventually([&] { return u.f->form->Session().IsOnline(); }));
    const auto opens = u.ftdi->CallsOf("OpenBySerial");
    // The fake accepts the first attempt, so a second open would mean a needless retry.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].text, "AMP0042");
    // Ends the session while the link and its fake still exist.
    u.f->form->actClose->trigger();
}

}  // namespace
}  // namespace linamp
