/*
 * Runs the main window in a fixture as the USB and as the serial program and checks what it shows,
 * enables, sends and stores. The parameterised tests run once per program profile, whose link type
 * picks the expected texts and sizes. Each test builds its own FormFixture, acts through actions,
 * keys or window sizes, and reads the outcome from the form or from the fixture's link, dialogs
 * and settings. Geometry settles late, so tests wait for exposure and layout before they measure,
 * and call FormPaint where panels or presets must have caught up. Stored state is tested by
 * restarting the fixture.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "GuiFixture.h"
#include "WindowFit.h"
#include "cli/Version.h"
#include "session/CommandTable.h"
#include "ui/qt/TWaitForm.h"
#include "keypad/KeyTables.h"
#include "keypad/KeypadLayout.h"
#include "keypad/KeypadTips.h"
#include "ui/qt/keypad/TJKeypad.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {
namespace {

using test::FormFixture;

// The parameter is a pointer, so a profile must outlive the whole run. Tests compare its link
// member to choose between the two programs' values.
class BothPrograms : public ::testing::TestWithParam<const ProgramProfile*> {};

// Nothing connects here, so the table is the state before a first connection: the window, preset
// and configuration actions are on, the amplifier key actions are off.
TEST_P(BothPrograms, OfflineStateEnablesExactlyTheOfflineActions) {
    FormFixture f(*GetParam());
    const std::vector<std::pair<const char*, bool>> expected = {
        {"actOpen", true},        {"actClose", false},      {"actConfigureConnection", true},
        {"actLoadUpdate", false}, {"actExit", true},        {"actFreeze", false},
        {"actSave", false},       {"actKeypad", true},      {"actJKeypad", true},
        {"actHome", true},        {"actPark", true},        {"actPreset1", true},
        {"actPreset5", true},     {"actDefPreset1", true},  {"actDefPreset5", true},
        {"actInput", false},      {"actAnt", false},        {"actLMinus", false},
        {"actLPlus", false},      {"actBandMinus", false},  {"actBandPlus", false},
        {"actCMinus", false},     {"actCPlus", false},      {"actTune", false},
        {"actSet", false},        {"actLeftArrow", false},  {"actRightArrow", false},
        {"actDisplay", false},    {"actPower", false},      {"actOperate", false},
        {"actCAT", false},        {"actOff", false},        {"actOn", false},
    };
    for (const auto& [name, enabled] : expected) {
        QAction* a = f.Action(name);
        // A fatal check, because the next line dereferences the pointer: a misspelt or removed
        // name ends the test with that name in the message.
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->isEnabled(), enabled) << name;
    }
    EXPECT_TRUE(f.form->About1->isEnabled());
    EXPECT_FALSE(f.form->actFreeze->isChecked());
}

TEST_P(BothPrograms, CaptionsShortcutsAndHintsStandAsGiven) {
    FormFixture f(*GetParam());
    const bool usb = GetParam()->link == LinkKind::Usb;
    EXPECT_EQ(f.form->windowTitle(), usb ? "Linamp_USB - Rel. 120512_A" : "Linamp_232 - Rel. 120512_B");
    struct Spec {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // Captions are compared character by character, padding spaces included. A single & marks the
    // mnemonic and && stands for a literal ampersand. An empty shortcut string means that the
    // action must have no shortcut, since an empty key sequence converts to an empty string.
    const Spec specs[] = {
        {"actOpen", "&Connect", "Ctrl+Q"},
        {"actClose", "&Disconnect", "Ctrl+S"},
        {"actConfigureConnection",
         usb ? "&Configure USB connection..." : "&Virtual Com Port setting...", "Ctrl+Z"},
        {"actLoadUpdate", "&Firmware update", "Ctrl+U"},
        {"actExit", "&Exit", ""},
        {"actFreeze", "&Freeze display", "Ctrl+F"},
        {"actSave", "&Save STLL IMAGE", "Ctrl+V"},
        {"actKeypad", "&Full keypad On/Off", "Ctrl+K"},
        {"actJKeypad", "&Basic keypad On/Off", "Ctrl+J"},
        {"actHome", "&Home display && keypad", "Ctrl+H"},
        {"actPark", "&Park keypad near display", "Ctrl+N"},
        {"actPreset3", "Display Preset &3", "F3"},
        {"actDefPreset4", "actDefPreset4", "Ctrl+F4"},
        {"actRecallKeypad", "", "Ctrl+Alt+K"},
        {"actLMinus", "L      ", ""},
        {"actLPlus", "      &L", ""},
        {"actLeftArrow", "&-    ", ""},
        {"actRightArrow", "    &+", ""},
        {"actCAT", "CA&T", ""},
    };
    for (const auto& s : specs) {
        QAction* a = f.Action(s.name);
        ASSERT_NE(a, nullptr) << s.name;
        EXPECT_EQ(a->text(), s.caption) << s.name;
        EXPECT_EQ(a->shortcut().toString(), s.shortcut) << s.name;
    }
    EXPECT_EQ(f.Action("actBandMinus")->toolTip(), "Ctrl+B");
    // This action has no QAction shortcut, as the table above requires, yet its tool tip names a
    // key: the hint is separate text and does not come from the shortcut.
    EXPECT_EQ(f.Action("actRightArrow")->toolTip(), "Alt++");
    EXPECT_EQ(f.Action("actTune")->property("category").toString(), "LeftGroup");
    EXPECT_EQ(f.Action("actOn")->property("category").toString(), "RightGroup");

    QStringList menus;
    for (QAction* m : f.form->menuBar()->actions()) menus << m->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Help"}));
    QStringList help;
    for (QAction* a : f.form->menuBar()->actions().last()->menu()->actions()) help << a->text();
    // The first caption ends in the single character U+2026 and so needs fromUtf8, while the
    // second ends in three plain dots. The two are not interchangeable in this comparison.
    EXPECT_EQ(help, (QStringList{QString::fromUtf8("Keyboard and mouse\u2026"), "&About..."}));
}

// The menu bar and the pop-up hold the table's entries, separators
// included; the presets carry one mark between them.
TEST_P(BothPrograms, MenusAreTheCommandTables) {
    FormFixture f(*GetParam());
    const std::vector<CommandEntry> table = CommandTable(*GetParam());
    // An empty optional in the entries is a separator and becomes "-". The lambda below writes the
    // same mark for a separator action, so comparing the two lists also checks where the
    // separators stand.
    auto names = [&](MenuId menu) {
        QStringList list;
        for (const std::optional<CommandId>& id : MenuEntries(table, menu))
            list << (id ? QString::fromStdString(CommandOf(table, *id).name) : QString("-"));
        return list;
    };
    auto shown = [](const QMenu* menu) {
        QStringList list;
        for (const QAction* a : menu->actions()) list << (a->isSeparator() ? "-" : a->objectName());
        return list;
    };
    const QList<QAction*> bar = f.form->menuBar()->actions();
    // The size must match before the loop, which uses one index for both the menu bar and
    // kMenuBar.
    ASSERT_EQ(bar.size(), int(std::size(kMenuBar)));
    for (int i = 0; i < bar.size(); ++i)
        EXPECT_EQ(shown(bar[i]->menu()), names(kMenuBar[i])) << i;
    EXPECT_EQ(shown(f.form->PopupMenu), names(MenuId::Popup));
    // Indexes start at 0, so this is preset 4. Checking the others too shows that the mark moved
    // and was not merely added to the preset marked at the start.
    f.form->actPreset[3]->trigger();
    for (int i = 0; i < kPresetCount; ++i) EXPECT_EQ(f.form->actPreset[i]->isChecked(), i == 3);
}

TEST_P(BothPrograms, ShortcutsReachEnabledActionsOnly) {
    FormFixture f(*GetParam());
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->activateWindow();
    // Qt delivers shortcuts to the active window, so being exposed is not enough: without this
    // wait the key clicks below could be lost and the checks for "nothing happened" would pass for
    // the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));

    QTest::keyClick(f.form.get(), Qt::Key_S, Qt::ControlModifier);  // Disconnect: disabled
    QTest::keyClick(f.form.get(), Qt::Key_V, Qt::ControlModifier);  // Save: disabled
    // A Disconnect that got through would show as a call on the link, and a Save as a file dialog
    // title.
    EXPECT_TRUE(f.link().Calls().empty());
    EXPECT_TRUE(f.dialogs.fileTitles.isEmpty());

    // The starting state is read and not assumed, as the shortcut toggles the keypad: the test
    // needs only that the state flips.
    const bool keypadShown = f.form->KeyForm->isVisible();
    QTest::keyClick(f.form.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_NE(f.form->KeyForm->isVisible(), keypadShown);

    // F2 stands for preset 2, which is index 1 in actPreset. The status panel must follow the same
    // switch.
    QTest::keyClick(f.form.get(), Qt::Key_F2);
    EXPECT_TRUE(f.form->actPreset[1]->isChecked());
    EXPECT_EQ(f.form->PanelText(1), "F2");
}

TEST_P(BothPrograms, StatusBarPanels) {
    FormFixture f(*GetParam());
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    // Called directly, so the panel texts read below do not depend on when the platform delivers a
    // paint event.
    f.form->FormPaint();
    const bool usb = GetParam()->link == LinkKind::Usb;
    // Panel 4 holds the device text and is the one whose width differs between the programs.
    const int widths[6] = {70, 30, 60, 60, usb ? 150 : 160, 150};
    for (int i = 0; i < 6; ++i) {
        auto* label = f.form->findChild<QLabel*>(QString("StatusPanel%1").arg(i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->width(), widths[i]) << i;
    }
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
    EXPECT_EQ(f.form->PanelText(1), "F3");  // first start: built-in preset 3
    const QWidget* area = f.form->DisplayArea();
    // The panel shows the area's size plus one, padded with spaces to four characters: an area 747
    // wide reads "W:  748", with two spaces. The hint below joins the width and height texts with
    // "; ".
    EXPECT_EQ(f.form->PanelText(2), QString("W: %1").arg(area->width() + 1, 4));
    EXPECT_EQ(f.form->PanelText(3), QString("H: %1").arg(area->height() + 1, 4));
    EXPECT_EQ(f.form->HintText(), f.form->PanelText(2) + "; " + f.form->PanelText(3));
    EXPECT_EQ(f.form->PanelText(4), usb ? "USB_ID: Not enabled" : "Virtual Com Port: NONE");
    EXPECT_EQ(f.form->PanelText(5), "");
}

// The columns of an image strip holding text ink (dark pixels), first and
// last; {-1, -1} for none.
std::pair<int, int> InkColumns(const QImage& image, int left, int right, int top, int bottom) {
    std::pair<int, int> ink{-1, -1};
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                // The first column is set once, while the last is overwritten by each later column
                // with ink. One dark pixel settles a column, so the scan then leaves it.
                if (ink.first < 0) ink.first = x;
                ink.second = x;
                break;
            }
    return ink;
}

// How wide a text's ink is, drawn whole in a font.
int InkWidth(const QString& text, const QFont& font) {
    const QFontMetrics m(font);
    // Ten spare pixels on either side keep strokes that reach beyond the text's advance width
    // inside the image.
    QImage image(m.horizontalAdvance(text) + 20, m.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, so adding the ascent puts the top of the font's line two pixels
    // below the image's edge.
    painter.drawText(10, 2 + m.ascent(), text);
    painter.end();
    const auto [first, last] = InkColumns(image, 0, image.width(), 0, image.height());
    // Both ends are inclusive, hence the plus one: ink from column 12 to 17 is 6 wide. A text
    // without ink would give 1, from {-1, -1}, but the caller has skipped panels without ink by
    // then.
    return last - first + 1;
}

// What the operator sees of the status bar at a window width: every panel in
// its place at its width, its text whole, or cut only on the right, where the
// window or (a text too long for it) its own panel ends.
TEST_P(BothPrograms, StatusPanelTextsAreWholeOrCutOnlyAtTheRight) {
    const bool usb = GetParam()->link == LinkKind::Usb;
    FormFixture f(*GetParam());
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    // Panel 0's texts; the device text follows the settings below.
    auto& view = static_cast<TerminalView&>(*f.form);
    // The first five panels only, as the loops below stop at panel 4. Their running sum gives each
    // panel's left edge: 0, 70, 100, 160 and 220.
    const int widths[] = {70, 30, 60, 60, usb ? 150 : 160};
    struct Case {
        int windowWidth;
        bool longDevice;  // a 31-character USB ID string; COM256
    };
    // The last case must keep the long device text, because the tool tip check after the loop
    // looks at the state this case leaves behind.
    const Case cases[] = {{263, false}, {300, true},  {371, false},  {431, false},
                          {530, true},  {700, false}, {1424, false}, {1424, true}};
    for (const Case& c : cases) {
        // The settings of both programs are filled in, so one table of cases serves both.
        // SettingsChanged has to follow the edit, before the device text is read from Panels()
        // below.
        SettingsValues& settings = f.form->Session().EditSettings();
        settings.comId = c.longDevice ? 256 : 7;
        settings.ftdiIdEnable = true;
        settings.ftdiIdString = c.longDevice ? "AMP-7R-QD-0123456789-ABCDEFGHIJ" : "AB12";
        f.form->Session().SettingsChanged();
        // SetOuterSize takes the height first and the width second, the reverse of QSize: this
        // asks for a window 300 high.
        f.form->SetOuterSize(300, c.windowWidth);
        // The window can reach its new size before its children are laid out, so the wait also
        // requires the status bar to be as wide as the central widget.
        ASSERT_TRUE(test::Eventually([&] {  // the resize laid out
            auto* bar = f.form->findChild<QWidget*>("StatusBar1");
            return f.form->OuterSize().width() == c.windowWidth &&
                   bar->width() == f.form->centralWidget()->width();
        }));
        // Every text panel 0 can show.
        for (const Panel0 state : kPanel0States) {
            // Setting the texts straight through the view reaches each state of panel 0 without
            // bringing about the connection or freeze behind it.
            view.ShowPanels({Panel0Text(state), f.form->Session().Panels().device});
            f.form->FormPaint();
            // A new text must not widen the window. If it did, the screenshot would no longer
            // belong to the width under test.
            ASSERT_EQ(f.form->OuterSize().width(), c.windowWidth);
            auto* bar = f.form->findChild<QWidget*>("StatusBar1");
            ASSERT_EQ(bar->width(), f.form->centralWidget()->width());
            const QImage shot = bar->grab().toImage();
            // The step adds the current panel's width and then moves to the next index. Panels
            // that start at or beyond the bar's right edge are skipped: in a bar 200 wide, panel 3
            // starts at 160 and is checked, panel 4 would start at 220 and is not.
            for (int i = 0, x = 0; i < 5 && x < bar->width(); x += widths[i++]) {
                const auto* panel = f.form->findChild<QLabel*>(QString("StatusPanel%1").arg(i));
                const std::string where =
                    "panel " + std::to_string(i) + " at width " + std::to_string(c.windowWidth);
                EXPECT_EQ(panel->geometry(), QRect(x, 0, widths[i], 19)) << where;
                // Inside the panel's 1-pixel frame, as far as the bar shows it.
                const int right = std::min(x + widths[i] - 1, bar->width());
                // Rows 1 to 17 of the 19 are scanned and the columns between the frame lines,
                // since the frame itself could count as ink.
                const auto [first, last] = InkColumns(shot, x + 1, right, 1, 18);
                // A panel may look empty only if the bar ends before the panel does. One that fits
                // the bar completely must show its text.
                if (first < 0) {
                    EXPECT_GT(x + widths[i], bar->width()) << where << ": no text shown";
                    continue;
                }
                // At least one clear column has to lie between the frame and the first ink. Ink
                // right against the frame would mean that the text runs on to the left, out of
                // sight.
                EXPECT_GT(first, x + 1) << where << ": the text's start is cut";
                const QString text = panel->text();
                // Wholeness is demanded only where it is possible: the panel lies fully in the bar
                // and the text leaves 4 pixels of its width free. In the 30-pixel panel 1 that is
                // a text up to 26 wide. The check allows one pixel of difference in drawing.
                if (x + widths[i] <= bar->width() &&
                    panel->fontMetrics().horizontalAdvance(text) <= widths[i] - 4) {
                    EXPECT_NEAR(last - first + 1, InkWidth(text, panel->font()), 1)
                        << where << ": \"" << text.toStdString() << "\" is not whole";
                }
            }
        }
    }
    // Only the long USB ID string does not fit its panel: it is the tool tip.
    for (int i = 0; i < 5; ++i) {
        // The serial program's COM256 text fits its panel, so there no tool tip is expected at
        // all.
        const auto* panel = f.form->findChild<QLabel*>(QString("StatusPanel%1").arg(i));
        EXPECT_EQ(panel->toolTip().isEmpty(), !(usb && i == 4)) << i;
    }
}

TEST_P(BothPrograms, DisplayAreaFillsTheClientAtTheMinimumSize) {
    FormFixture f(*GetParam());
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->actDefPreset[0]->trigger();  // below the minimum: raised to it
    const QWidget* client = f.form->centralWidget();
    ASSERT_TRUE(test::Eventually([&] {  // laid out at the new size
        return f.form->OuterSize() == QSize(263, 146) &&
               f.form->DisplayArea()->height() == client->height() - 2 - 19;
    }));
    EXPECT_EQ(f.form->OuterSize(), QSize(263, 146));
    // The margins are 2 pixels left, right and above. Below, the area ends where the 19-pixel
    // status bar begins, so the height loses 2 and 19 and the width loses 4.
    EXPECT_EQ(f.form->DisplayArea()->geometry(),
              QRect(2, 2, client->width() - 4, client->height() - 2 - 19));
    f.form->FormPaint();
    // The current preset follows the window's size.
    EXPECT_EQ(f.form->Settings().presets[2], (PresetSize{146, 263}));
}

// The display as painted, at a small and a large preset: every screen pixel
// takes the colour of the image pixel at its place (no smoothing, no other
// colour) all over the display area.
TEST_P(BothPrograms, PaintStretchesTheImageOverTheDisplayAreaWithoutSmoothing) {
    FormFixture f(*GetParam());
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    std::vector<std::uint8_t> screen(360);
    // The product is taken before the remainder, so values run from 33 to 122: byte 0 is 33, byte
    // 1 is 40, and byte 13 is 34, as 91 % 90 is 1. The varied pattern makes a shifted or misplaced
    // image show up.
    for (int i = 0; i < 320; ++i) screen[i] = static_cast<std::uint8_t>(33 + i * 7 % 90);
    // Every third of the last 40 bytes gets a bit pattern cut to 8 bits: for c = 3, 0x81 << 3 is
    // 0x408 and leaves 0x08. The highest index is 359, the end of the vector.
    for (int c = 0; c < 40; c += 3) screen[320 + c] = static_cast<std::uint8_t>(0x81 << c % 7);
    f.AnswerQueries([screen] { return BuildResponseFrame(0x6E, screen); });
    ASSERT_TRUE(f.Connect());
    // Byte 1 holds 40 once the pattern has arrived. Connecting alone does not show that this frame
    // is the one displayed.
    ASSERT_TRUE(test::Eventually([&] { return f.form->Session().ShownFrame().ReceiveBuffer[1] == screen[1]; }));
    f.form->actFreeze->trigger();  // the image stays as it is

    const LcdBitmap& image = *f.form->Bitmap();
    // A row has three bytes per pixel in the order blue, green, red, so the indexes are reversed
    // for qRgb.
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p = image.Row(y) + 3 * x;
        return qRgb(p[2], p[1], p[0]);
    };
    for (int preset : {1, 5}) {
        f.form->actPreset[preset - 1]->trigger();
        QWidget* area = f.form->DisplayArea();
        const QSize client = f.form->centralWidget()->size();
        ASSERT_EQ(area->geometry(), QRect(2, 2, client.width() - 4, client.height() - 2 - 19));
        const QImage shot = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), area->size());
        const int w = shot.width(), h = shot.height();
        int wrong = 0;
        QString first;
        std::set<QRgb> colours;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The image pixel at this place, or one beside it (rounding).
                const int ix = x * LcdBitmap::Width / w, iy = y * LcdBitmap::Height / h;
                const QRgb shown = shot.pixel(x, y);
                colours.insert(shown);
                bool found = false;
                // The painter may round differently at a pixel's edge, so the eight neighbours
                // count as well, clamped at the image's border. The search ends at the first
                // match.
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = pixel(std::clamp(ix + dx, 0, LcdBitmap::Width - 1),
                                      std::clamp(iy + dy, 0, LcdBitmap::Height - 1)) == shown;
                // The counter rises for each wrong pixel, but the place is noted only for the
                // first. This gives one readable failure in place of thousands.
                if (!found && wrong++ == 0) first = QString("%1,%2").arg(x).arg(y);
            }
        EXPECT_EQ(wrong, 0) << "preset " << preset << ", first at " << first.toStdString();
        // Smoothing would blend in further colours, and a blank area would show just one. This
        // also guards the neighbour search above, which a blank image would pass.
        EXPECT_EQ(colours.size(), 2u) << "preset " << preset;
    }
}

TEST_P(BothPrograms, Panel0Text) {
    FormFixture f(*GetParam());
    f.AnswerQueries([] { return BuildResponseFrame(0x11, std::vector<std::uint8_t>(360, 0x21)); });
    f.form->show();
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
    ASSERT_TRUE(f.Connect());
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    f.form->actFreeze->trigger();
    EXPECT_EQ(f.form->PanelText(0), "STILL IMAGE");
    f.form->actFreeze->trigger();
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    // Closing while frozen must win: the panel has to read OFF-LINE and not keep STILL IMAGE.
    f.form->actFreeze->trigger();
    f.form->actClose->trigger();
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
}

TEST_P(BothPrograms, KeypadsAndWaitWindowShowTheirTitlesAndTextsWhole) {
    FormFixture f(*GetParam());
    test::ExpectTitleAndTextsFit(*f.form->KeyForm, 508);
    test::ExpectTitleAndTextsFit(*f.form->JKeypad, 143);
    test::ExpectTitleAndTextsFit(*f.form->WaitForm, 245);
    EXPECT_EQ(f.form->KeyForm->height(), 152);
    EXPECT_EQ(f.form->JKeypad->height(), 169);
}

// Each button and lamp where its program's layout puts it, in its panel:
// the serial program's TUNE bar a pixel further left.
TEST_P(BothPrograms, KeypadsAreDrawnFromTheirProgramsLayout) {
    FormFixture f(*GetParam());
    const std::pair<QWidget*, Pad> pads[] = {{f.form->KeyForm, Pad::Full},
                                             {f.form->JKeypad, Pad::Basic}};
    for (const auto& [window, pad] : pads) {
        const KeypadLayout& layout = LayoutOf(pad, GetParam()->link);
        auto expectPlaced = [&](const char* name, int panel, const Box& box) {
            const auto matches = window->findChildren<QWidget*>(name);
            // findChildren is used so that a duplicate name fails as well as a missing one; the
            // fatal check protects the access to matches[0].
            ASSERT_EQ(matches.size(), 1) << name;
            // A widget's geometry is relative to its parent, so the box means something only
            // together with the right panel.
            EXPECT_EQ(matches[0]->parentWidget()->objectName(), layout.panels[panel].name) << name;
            EXPECT_EQ(matches[0]->geometry(), QRect(box.left, box.top, box.width, box.height))
                << name;
        };
        for (const ButtonPlace& b : layout.buttons) expectPlaced(b.name, b.panel, b.box);
        for (const LampPlace& l : layout.lamps) expectPlaced(l.name, l.panel, l.box);
    }
    const bool serial = GetParam()->link == LinkKind::Serial;
    // Both bars end at the same edge, 3 + 61 = 4 + 60 = 64: the serial one starts a pixel earlier
    // and is a pixel wider.
    EXPECT_EQ(f.form->JKeypad->stTUNE->geometry(),
              serial ? QRect(3, 4, 61, 10) : QRect(4, 4, 60, 10));
}

TEST_P(BothPrograms, DisabledKeyActionsSendNothing) {
    FormFixture f(*GetParam());
    // The link is not open, so these actions are disabled, and QAction ignores a trigger while
    // disabled. Neither bytes nor a message box may result.
    for (QAction* a : f.form->keyActions) a->trigger();
    EXPECT_TRUE(f.link().Writes().empty());
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_P(BothPrograms, AboutIsModalWithTheProgramsTexts) {
    FormFixture f(*GetParam());
    // The handler runs in place of the modal loop, while the dialog exists, and its return value
    // is the dialog's result.
    f.dialogs.onExec = [&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "HelpDlg");
        EXPECT_EQ(d.size(), QSize(313, 214));
        const bool usb = GetParam()->link == LinkKind::Usb;
        EXPECT_EQ(d.windowTitle(), usb ? "Linamp_USB: Help" : "Linamp_232: Help");
        EXPECT_EQ(d.findChild<QLabel*>("Subtitle")->text(),
                  usb ? "ORVANT 7R-QD USB terminal" : "ORVANT 7R-QD RS-232 terminal");
        const QString version = QString::fromStdString(std::string(VersionText()));
        const auto* label = d.findChild<QLabel*>("Version");
        // A fatal check is not possible here, as those return without a value and this lambda has
        // to return one. The if below guards the access instead.
        EXPECT_NE(label, nullptr);
        if (label) {
            EXPECT_EQ(label->text(), "Version " + version);
            EXPECT_LE(label->sizeHint().width(), label->width()) << "cut short";
        }
        return QDialog::Accepted;
    };
    f.form->About1->trigger();
    // This also proves that the handler ran: without it, a dialog that never opened would leave
    // the checks inside it unrun and the test green.
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"HelpDlg"});
}

TEST_P(BothPrograms, KeysHelpPageListsEveryShortcutAndPanelLetter) {
    FormFixture f(*GetParam());
    // Filled in by the handler so that the texts can be examined after the dialog has closed.
    QString page, title;
    f.dialogs.onExec = [&](QDialog& d) {
        title = d.windowTitle();
        if (auto* text = d.findChild<QPlainTextEdit*>()) {
            EXPECT_TRUE(text->isReadOnly());
            page = text->toPlainText();
        }
        return QDialog::Accepted;
    };
    f.form->KeysHelp1->trigger();
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"KeysHelpDlg"});
    // Only the data pointer is passed on, so the program name has to end in a null character.
    EXPECT_EQ(title, QString::fromUtf8(GetParam()->programName.data()) + ": Keyboard and mouse");
    // Each row starts with its key: "Ctrl+F" is not found in "Ctrl+F1".
    auto hasRow = [&](const QString& key) { return page.contains("\n  " + key + " "); };
    int shortcuts = 0;
    for (const QAction* a : f.form->actions())
        for (const QKeySequence& k : a->shortcuts()) {
            ++shortcuts;
            const QString key = k.toString(QKeySequence::PortableText);
            EXPECT_TRUE(hasRow(key))
                << key.toStdString() << " of " << a->objectName().toStdString();
        }
    // Guards the loop above, which would pass without checking anything if the form had no actions
    // or they had no shortcuts.
    EXPECT_GE(shortcuts, 22);
    for (const TypedKey& t : TypedKeys()) EXPECT_TRUE(hasRow(QString(QChar(t.typed)))) << t.typed;
    EXPECT_TRUE(page.contains("up (turned away from you) steps the minus key"));
}

TEST(KeypadTips, ButtonsAndLampsOfBothKeypadsCarryTheModelsTips) {
    FormFixture f(SerialProfile());
    auto check = [](QWidget* keypad, Pad pad) {
        const auto buttons = keypad->findChildren<SpeedButton*>();
        // The counts are checked first, because a search that finds no widgets would let the loop
        // below pass. The full keypad has 18 buttons and 6 lamps, the basic one 8 and 4.
        EXPECT_EQ(buttons.size(), pad == Pad::Full ? 18 : 8);
        for (const SpeedButton* b : buttons)
            EXPECT_EQ(b->toolTip().toStdString(), ButtonTip(pad, b->Key()))
                << b->objectName().toStdString();
        const auto lamps = keypad->findChildren<Lamp*>();
        EXPECT_EQ(lamps.size(), pad == Pad::Full ? 6 : 4);
        for (const Lamp* l : lamps)
            EXPECT_EQ(l->toolTip().toStdString(), LampTip(pad, l->Which()))
                << l->objectName().toStdString();
    };
    check(f.form->KeyForm, Pad::Full);
    check(f.form->JKeypad, Pad::Basic);
    // A changed action hands the button its hint again: the tip must stay.
    f.form->Key(FrontKey::Power)->setEnabled(true);
    EXPECT_EQ(f.form->KeyForm->sb_Power->toolTip().toStdString(),
              ButtonTip(Pad::Full, FrontKey::Power));
    // Button and action differ on purpose: the action keeps its key hint while the button shows
    // the model's tip.
    EXPECT_EQ(f.form->Key(FrontKey::Power)->toolTip(), "Alt+P");
}

// A key the docs name, standing alone: "Ctrl+F" is not found inside "Ctrl+F1".
bool Mentions(const std::string& text, const std::string& key) {
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+'; };
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const auto end = at + key.size();
        if ((at == 0 || !part(text[at - 1])) && (end == text.size() || !std::isalnum(text[end])))
            return true;
    }
    return false;
}

TEST_P(BothPrograms, EveryShortcutIsInTheReadmeAndTheManualPage) {
    FormFixture f(*GetParam());
    // A file that cannot be opened gives an empty string, not an error. The two checks for
    // emptiness below turn a wrong path into a clear failure.
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string source = LINAMP_SOURCE_DIR;
    // Each program has its own manual page, named after it, while both share the README, which
    // therefore has to mention the shortcuts of both.
    const std::string manual =
        read(source + "/packaging/man/" + std::string(GetParam()->programName) + ".1");
    const std::string readme = read(source + "/README.md");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    std::set<std::string> keys;
    for (const QAction* a : f.form->actions())
        for (const QKeySequence& k : a->shortcuts()) {
            const std::string key = k.toString(QKeySequence::PortableText).toStdString();
            keys.insert(key);
            EXPECT_TRUE(Mentions(manual, key)) << key << " of " << a->objectName().toStdString();
            EXPECT_TRUE(Mentions(readme, key)) << key << " of " << a->objectName().toStdString();
        }
    // Three known shortcuts must have been collected, so the loop cannot have passed by finding
    // too little to check.
    EXPECT_TRUE(keys.count("Ctrl+F") && keys.count("Ctrl+V") && keys.count("Ctrl+F5"));
}

TEST_P(BothPrograms, ExitSavesTheSettings) {
    FormFixture f(*GetParam());
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->actExit->trigger();
    EXPECT_FALSE(f.form->isVisible());
    // The stored preset number counts from 1: 3 is the preset of a first start, index 2 in the
    // arrays.
    EXPECT_EQ(f.settings.ReadInt("ApplicationPresetItem"), 3);
    EXPECT_TRUE(f.settings.ReadInt("ApplicationPreset3Width").has_value());
}

TEST_P(BothPrograms, AFailingSettingsSaveIsReported) {
    FormFixture f(*GetParam());
    f.settings.commitError = "The settings can't be written.";
    f.settings.commitReason = "No space left on device";
    f.form->show();
    f.form->close();
    // Exactly one box: the failure is reported, and not repeated. The check is fatal because the
    // lines below read boxes[0].
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].kind, "error");
    EXPECT_EQ(f.dialogs.boxes[0].caption, QString::fromUtf8(GetParam()->programName.data()));
    EXPECT_EQ(f.dialogs.boxes[0].text, "The settings can't be written.");
    EXPECT_EQ(f.dialogs.boxes[0].informative, "No space left on device");
}

TEST_P(BothPrograms, PresetsFollowTheWindowSize) {
    FormFixture f(*GetParam());
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    // Returns the number of the one checked preset, or minus the count if it is not exactly one:
    // two marks give -2, none gives 0. A wrong state can thus never equal an expected preset
    // number.
    auto marked = [&] {
        int n = 0, which = 0;
        for (int i = 0; i < 5; ++i)
            if (f.form->actPreset[i]->isChecked()) ++n, which = i + 1;
        return n == 1 ? which : -n;
    };
    EXPECT_EQ(f.form->OuterSize(), QSize(752, 283));  // first start: preset 3
    EXPECT_EQ(marked(), 3);

    f.form->actPreset[1]->trigger();
    EXPECT_EQ(f.form->OuterSize(), QSize(508, 216));
    f.form->SetOuterSize(250, 600);  // by hand
    ASSERT_TRUE(test::Eventually([&] { return f.form->OuterSize() == QSize(600, 250); }));
    // Painted before the switch, while preset 2 is still current, so that it takes the size set by
    // hand. Its recall below must then give 600 by 250 and not the earlier 508 by 216.
    f.form->FormPaint();
    f.form->actPreset[0]->trigger();
    EXPECT_EQ(f.form->OuterSize(), QSize(263, 146));  // preset 1 raised to the minimum
    f.form->actPreset[1]->trigger();
    EXPECT_EQ(f.form->OuterSize(), QSize(600, 250));

    f.form->actDefPreset[3]->trigger();  // a default size for the current preset
    EXPECT_EQ(f.form->OuterSize(), QSize(1000, 351));
    EXPECT_EQ(marked(), 2);
    // Going to preset 5 and back shows that the default size was stored in preset 2 and not just
    // applied to the window.
    f.form->actPreset[4]->trigger();
    f.form->actPreset[1]->trigger();
    EXPECT_EQ(f.form->OuterSize(), QSize(1000, 351));
    EXPECT_EQ(f.form->PanelText(1), "F2");
}

// Closed while maximised: the preset, the stored size and the place are
// the restored window's, not the maximised one's.
TEST_P(BothPrograms, AMaximisedCloseKeepsTheRestoredWindow) {
    FormFixture f(*GetParam());
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->actPreset[1]->trigger();
    f.form->move(120, 90);
    f.form->SetOuterSize(240, 530);
    ASSERT_TRUE(test::Eventually([&] { return f.form->OuterSize() == QSize(530, 240); }));
    f.form->FormPaint();
    // Read back from the window, since the platform may not place it at exactly the position asked
    // for. It must happen before maximising moves the corner.
    const QPoint corner = f.form->frameGeometry().topLeft();
    f.form->showMaximized();
    // The maximised state can be reported before the new size arrives, so both are awaited.
    // Otherwise the paint below might still see the old size and prove nothing.
    ASSERT_TRUE(test::Eventually(
        [&] { return f.form->isMaximized() && f.form->OuterSize() != QSize(530, 240); }));
    f.form->FormPaint();
    f.form->close();
    auto value = [&](const char* name) { return f.settings.ReadInt(name); };
    EXPECT_EQ(value("ApplicationPreset2Width"), 530);
    EXPECT_EQ(value("ApplicationPreset2Height"), 240);
    EXPECT_EQ(value("ApplicationWidth"), 530);
    EXPECT_EQ(value("ApplicationHeight"), 240);
    EXPECT_EQ(value("ApplicationLeft"), corner.x());
    EXPECT_EQ(value("ApplicationTop"), corner.y());
}

// A start on a laptop after the docked monitor: the window fits the smaller
// screen, frame and status bar included, and preset 5 stays as stored.
TEST_P(BothPrograms, PresetsStayStoredOnASmallerScreen) {
    FormFixture f(*GetParam());
    f.form->show();
    f.form->actPreset[4]->trigger();
    ASSERT_EQ(f.form->OuterSize(), QSize(1424, 488));
    // Preset 5 is 1424 by 488, too wide and too high for the 1280 by 400 screen, so both
    // directions need fitting there.
    const std::vector<ScreenArea> laptop{{0, 0, 1280, 400}}, docked{{0, 0, 3840, 2160}};
    const QRect screen(0, 0, 1280, 400);
    // The screens are set before the restart, so the new start already finds them. A failed ASSERT
    // inside the lambda leaves only the lambda, not the test.
    auto startOn = [&](const std::vector<ScreenArea>& screens) {
        f.screens = screens;
        f.Restart();
        f.form->ShowWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
        f.form->FormPaint();
    };

    startOn(laptop);
    EXPECT_TRUE(screen.contains(f.form->frameGeometry()));
    const auto* bar = f.form->findChild<QWidget*>("StatusBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(screen.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    f.form->actPreset[1]->trigger();
    f.form->actPreset[4]->trigger();
    EXPECT_TRUE(screen.contains(f.form->frameGeometry())) << "recalled: fitted again";
    // The fitted size applies to the window alone. Stored in the preset, it would leave the window
    // small when the large screen is back.
    EXPECT_EQ(f.form->Settings().presets[4], (PresetSize{488, 1424}));

    startOn(docked);
    EXPECT_EQ(f.form->OuterSize(), QSize(1424, 488));

    // Resized by hand, the preset takes the new size on any screen.
    startOn(laptop);
    // 900 by 300 fits the small screen, so this size is the operator's choice and not the result
    // of fitting. That is why it must replace the stored 1424 by 488 on the large screen too.
    f.form->SetOuterSize(300, 900);
    f.form->FormPaint();
    startOn(docked);
    EXPECT_EQ(f.form->OuterSize(), QSize(900, 300));
}

// A file of the versions that stored the window's own size: every preset
// opens as it did, and is stored frame included from then on.
TEST_P(BothPrograms, PresetsStoredWithoutTheFrameKeepTheirSize) {
    FormFixture f(*GetParam());
    f.form->show();
    f.Restart();  // a complete stored set
    // Without this flag the stored preset sizes count as frameless. Removing it turns the current
    // set into one of the older kind.
    f.settings.values.erase("PresetSizesFramed");
    f.settings.values["ApplicationPreset3Height"] = 301;
    f.settings.values["ApplicationPreset3Width"] = 702;
    f.settings.values["ApplicationPreset4Height"] = 355;
    f.settings.values["ApplicationPreset4Width"] = 1004;
    f.Restart();
    f.form->ShowWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    // The platform may add the frame some time after the window shows. Until then both geometries
    // are equal and the frame size computed below would be zero.
    ASSERT_TRUE(test::Eventually([&] { return f.form->frameGeometry() != f.form->geometry(); }));
    EXPECT_EQ(f.form->size(), QSize(702, 301));
    const QSize frame = f.form->frameGeometry().size() - f.form->size();
    EXPECT_EQ(f.form->OuterSize(), QSize(702, 301) + frame);
    f.form->close();
    EXPECT_EQ(f.settings.ReadFlag("PresetSizesFramed"), true);
    // With a frame of 10 by 30, for example, the stored height 301 becomes 331. Preset 4 was not
    // opened in this run, so its width shows that the conversion covers more than the current
    // preset.
    EXPECT_EQ(f.settings.ReadInt("ApplicationPreset3Height"), 301 + frame.height());
    EXPECT_EQ(f.settings.ReadInt("ApplicationPreset4Width"), 1004 + frame.width());
    f.Restart();
    f.form->ShowWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    // Now that the flag is stored, the frame must not be added a second time.
    EXPECT_EQ(f.form->size(), QSize(702, 301)) << "the next start: the same window";
}

// Below the frame, status bar included: a keypad there covers nothing of the
// main window. Both keypads share the place, and Park gives it again.
TEST_P(BothPrograms, FirstStartPutsTheKeypadsBelowTheFramedWindow) {
    FormFixture f(*GetParam());
    f.form->ShowWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form->KeyForm));
    const auto* bar = f.form->findChild<QWidget*>("StatusBar1");
    ASSERT_NE(bar, nullptr);
    auto expectBelow = [&](QWidget* keypad, const char* what) {
        const QRect main = f.form->frameGeometry();
        // The test needs a platform that frames windows: without a frame, a place below the bare
        // window and one below the frame would be the same.
        ASSERT_GT(main.height(), f.form->height()) << "the platform frames windows";
        const QRect frame = keypad->frameGeometry();
        // QRect::bottom() is the last row inside, so one more is the first row below: a frame at
        // top 100 with height 50 has its bottom at 149, and the keypad starts at 150.
        EXPECT_EQ(frame.topLeft(), QPoint(main.left(), main.bottom() + 1)) << what;
        EXPECT_GT(frame.top(), bar->mapToGlobal(QPoint(0, bar->height() - 1)).y()) << what;
        EXPECT_FALSE(frame.intersects(main)) << what;
    };
    expectBelow(f.form->KeyForm, "full keypad");
    f.form->actJKeypad->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form->JKeypad));
    expectBelow(f.form->JKeypad, "basic keypad, switched to");

    // The window gets a new place and size and the basic keypad is moved away, so Park has to work
    // from the present frame and cannot pass with the first start's position.
    f.form->move(300, 200);
    f.form->actPreset[1]->trigger();
    f.form->JKeypad->move(700, 10);
    f.form->actParkExecute();
    expectBelow(f.form->JKeypad, "basic keypad, parked");
    // Park has to place the hidden keypad too, so that it is in place when it is switched to.
    expectBelow(f.form->KeyForm, "full keypad, parked while hidden");
    const QRect main = f.form->frameGeometry();
    EXPECT_EQ(f.form->WaitForm->pos(), QPoint(main.left() + 8, main.top() + 50));

    // A stored place is the operator's.
    f.form->JKeypad->move(500, 600);
    f.Restart();
    f.form->ShowWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form->JKeypad));
    EXPECT_EQ(f.form->JKeypad->pos(), QPoint(500, 600));
}

TEST_P(BothPrograms, OnlyTheShownKeypadIsChecked) {
    // With both stored as visible, the full keypad wins; with neither, none is shown. The actions'
    // check marks must agree with the windows in all four cases.
    const struct {
        int full, basic;  // as stored
        bool fullShown, basicShown;
    } cases[]{{1, 1, true, false}, {0, 1, false, true}, {1, 0, true, false}, {0, 0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.full << c.basic);
        FormFixture f(*GetParam());
        f.form->show();
        f.Restart();  // a complete stored set
        f.settings.values["ApplicationKeypadVisible"] = c.full;
        f.settings.values["ApplicationJKeypadVisible"] = c.basic;
        f.Restart();
        f.form->ShowWindows();
        EXPECT_EQ(f.form->KeyForm->isVisible(), c.fullShown);
        EXPECT_EQ(f.form->JKeypad->isVisible(), c.basicShown);
        EXPECT_EQ(f.form->actKeypad->isChecked(), c.fullShown);
        EXPECT_EQ(f.form->actJKeypad->isChecked(), c.basicShown);
        f.form->close();
        // What is written on closing is what was shown, so a stored pair 1, 1 becomes 1, 0.
        EXPECT_EQ(f.settings.ReadFlag("ApplicationKeypadVisible"), c.fullShown);
        EXPECT_EQ(f.settings.ReadFlag("ApplicationJKeypadVisible"), c.basicShown);
    }
}

// Taking the addresses requires that both functions return references to lasting objects and not
// temporaries.
INSTANTIATE_TEST_SUITE_P(Programs, BothPrograms,
                         ::testing::Values(&UsbProfile(), &SerialProfile()),
                         [](const auto& info) {
                             // The returned text becomes the last part of the test's name.
                             // GoogleTest accepts only letters, digits and underscores there and
                             // needs unique names, hence "RS232" without a hyphen.
                             return info.param->link == LinkKind::Usb ? std::string("USB")
                                                                      : std::string("RS232");
                         });

}  // namespace
}  // namespace linamp
