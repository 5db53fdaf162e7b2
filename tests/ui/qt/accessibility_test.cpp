// What a screen reader finds in the windows: the display as the text object
// "Amplifier display", the keypad buttons by caption with their pressed
// state, and the lamps by name, lit or dark.
#include "ui/qt/Accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "GuiFixture.h"
#include "ui/qt/keypad/TJKeypad.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FormFixture;

// Not the built-in values: lamps OP, TX and ON lit (LampBits 0x19), and a
// screen whose first row reads " TX  600W" with the reading inverse.
constexpr std::uint8_t kStatus = 0xE6;

// Cell codes are the ASCII value less 32: 'T' (84) is stored as 52 and a space as 0, so the
// zero-filled buffer is a blank screen. The attributes start at kScreenCells, one byte for each
// cell used here; cells 5 to 8 hold "600W". With 40 cells to a row, cell 80 is the first of row 2,
// counting from 0.
std::vector<std::uint8_t> Screen() {
    std::vector<std::uint8_t> data(360, 0);
    const std::string row = " TX  600W";
    for (std::size_t c = 0; c < row.size(); ++c) data[c] = static_cast<std::uint8_t>(row[c] - 32);
    for (std::size_t c = 5; c < 9; ++c) data[kScreenCells + c] = 0x01;
    data[80] = 136;  // a filled bar segment in row 2
    return data;
}

// The check does not stop the test, because the ASSERT macros work only in functions returning
// void. On failure the caller gets null, which is why the display test asserts on the pointer
// again.
QAccessibleInterface* Of(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    EXPECT_NE(iface, nullptr) << w->objectName().toStdString();
    return iface;
}

TEST(Accessibility, TheDisplayIsATextObjectThatFollowsTheScreen) {
    FormFixture f(SerialProfile());
    f.form->show();
    QAccessibleInterface* display = Of(f.form->DisplayArea());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->text(QAccessible::Name), "Amplifier display");
    EXPECT_EQ(display->role(), QAccessible::Terminal);
    EXPECT_TRUE(display->state().readOnly);
    QAccessibleTextInterface* text = display->textInterface();
    ASSERT_NE(text, nullptr);
    // Before any connection the text is a fixed word and there is nothing to copy.
    EXPECT_EQ(display->text(QAccessible::Value), "OFF-LINE");
    EXPECT_FALSE(f.form->actCopyText->isEnabled());

    f.AnswerQueries([] { return BuildResponseFrame(kStatus, Screen()); });
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->actCopyText->isEnabled(); }));
    // Row 0 keeps its leading space and names the inverse run, since "TX" stands outside it. Row 1
    // is blank and leaves only its line break, code 136 in row 2 is read as U+2584, and the blank
    // rows below add nothing.
    const QString expected = " TX  600W [selected: 600W]\n\n" + QString(QChar(0x2584));
    EXPECT_EQ(display->text(QAccessible::Value), expected);
    EXPECT_EQ(text->characterCount(), expected.size());
    EXPECT_EQ(text->text(0, text->characterCount()), expected);
    // The end offset is exclusive: 5 to 9 covers the four characters at 5, 6, 7 and 8.
    EXPECT_EQ(text->text(5, 9), "600W");

    f.form->actFreeze->trigger();
    // Freezing keeps the screen text and adds one line after it; closing the connection then
    // replaces both, so a frozen picture does not hide that the session is off-line.
    EXPECT_EQ(display->text(QAccessible::Value), expected + "\nSTILL IMAGE");
    f.form->actClose->trigger();
    ASSERT_TRUE(Eventually([&] { return !f.form->Session().IsOnline(); }));
    EXPECT_EQ(display->text(QAccessible::Value), "OFF-LINE");
    EXPECT_FALSE(f.form->actCopyText->isEnabled());
}

TEST(Accessibility, KeypadButtonsAreNamedByCaptionAndShownPressesArePressed) {
    FormFixture f(SerialProfile());
    // Object names on the left, spoken captions on the right. The two differ for several keys,
    // such as sb_Left, which is read as "-".
    const std::pair<const char*, const char*> names[] = {
        {"sb_Input", "INPUT"},     {"sb_Antenna", "ANT"},     {"sb_LMinus", "L-"},
        {"sb_LPlus", "L+"},        {"sb_BandMinus", "BAND-"}, {"sb_BandPlus", "BAND+"},
        {"sb_CMinus", "C-"},       {"sb_CPlus", "C+"},        {"sb_Tune", "TUNE"},
        {"sb_Display", "DISPLAY"}, {"sb_Left", "-"},          {"sb_Right", "+"},
        {"sb_ON", "ON"},           {"sb_Power", "POWER"},     {"sb_CAT", "CAT"},
        {"sb_Set", "SET"},         {"sb_OFF", "OFF"},         {"sb_Operate", "OPERATE"},
    };
    for (const auto& [object, name] : names) {
        auto* button = f.form->KeyForm->findChild<SpeedButton*>(object);
        ASSERT_NE(button, nullptr) << object;
        QAccessibleInterface* iface = Of(button);
        EXPECT_EQ(iface->text(QAccessible::Name), name) << object;
        EXPECT_EQ(iface->role(), QAccessible::Button) << object;
        EXPECT_FALSE(iface->state().pressed) << object;
        // The basic keypad is checked only for the object names it shares with the full one, so a
        // key it lacks is not an error.
        if (auto* basic = f.form->JKeypad->findChild<SpeedButton*>(object)) {
            EXPECT_EQ(Of(basic)->text(QAccessible::Name), name) << "basic " << object;
        }
    }
    // This button does not follow the sb_ naming, so the loop above cannot reach it.
    EXPECT_EQ(Of(f.form->JKeypad->SpeedButton1)->text(QAccessible::Name), "OFF");
    EXPECT_EQ(Of(f.form->KeyForm->sb_Input)->text(QAccessible::Description), "Alt+I");

    // A latch on the full keypad, and a key held on the keyboard.
    KeypadModel& model = f.form->Session().Keypad();
    // Each pad keeps its own pressed state: Power latched on the full pad must not show on the
    // basic one, nor Tune pressed on the basic pad on the full one. The second toggle below lets
    // the latch go.
    model.ToggleLatch(Pad::Full, FrontKey::Power);
    model.Press(Pad::Basic, FrontKey::Tune);
    EXPECT_TRUE(Of(f.form->KeyForm->sb_Power)->state().pressed);
    EXPECT_TRUE(Of(f.form->JKeypad->sb_Tune)->state().pressed);
    EXPECT_FALSE(Of(f.form->JKeypad->sb_Power)->state().pressed);
    EXPECT_FALSE(Of(f.form->KeyForm->sb_Tune)->state().pressed);
    model.ToggleLatch(Pad::Full, FrontKey::Power);
    EXPECT_FALSE(Of(f.form->KeyForm->sb_Power)->state().pressed);
}

TEST(Accessibility, LampsAreNamedAndLitOrDark) {
    FormFixture f(SerialProfile());
    f.form->show();
    f.AnswerQueries([] { return BuildResponseFrame(kStatus, Screen()); });
    ASSERT_TRUE(f.Connect());
    // The lit TX lamp is the sign that a response has reached the keypads; reading the lamps
    // earlier could find them still dark.
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stTX->Lit(); }));
    struct Row {
        Lamp* lamp;
        const char* name;
        const char* state;
    };
    TKeyForm& full = *f.form->KeyForm;
    TJKeypad& basic = *f.form->JKeypad;
    // The complement of 0xE6 is 0x19, which has three bits set, matching the three lit lamps
    // listed for the full keypad. Description and value must both give the state.
    const Row rows[] = {
        {full.stALARM, "AL lamp", "dark"},  {full.stTUNE, "TUNE lamp", "dark"},
        {full.stSET, "SET lamp", "dark"},   {full.stOP, "OP lamp", "lit"},
        {full.stTX, "TX lamp", "lit"},      {full.stON, "ON lamp", "lit"},
        {basic.stALARM, "AL lamp", "dark"}, {basic.stTUNE, "TUNE lamp", "dark"},
        {basic.stOP, "OP lamp", "lit"},     {basic.stON, "ON lamp", "lit"},
    };
    for (const Row& r : rows) {
        QAccessibleInterface* iface = Of(r.lamp);
        EXPECT_EQ(iface->text(QAccessible::Name), r.name) << r.lamp->objectName().toStdString();
        EXPECT_EQ(iface->text(QAccessible::Description), r.state) << r.name;
        EXPECT_EQ(iface->text(QAccessible::Value), r.state) << r.name;
    }
    f.form->actClose->trigger();
    // The lamps go dark some time after the close action, so this waits for it.
    ASSERT_TRUE(Eventually([&] { return !full.stON->Lit(); }));
    EXPECT_EQ(Of(full.stON)->text(QAccessible::Description), "dark");
}

}  // namespace
}  // namespace linamp
