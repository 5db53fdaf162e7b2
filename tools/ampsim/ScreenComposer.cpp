/*
 * Draws the amplifier's state as a screen of glyph codes, inverse-video bits and a lamp status
 * byte. Compose makes a blank Canvas over the Screen, picks one page by priority (firmware update,
 * open menu, selected page), adds the footer where it belongs and flips the whole screen for
 * negative display. The page functions only read the Amplifier and write through Canvas, which
 * knows the memory layout. RowText and RowInverse turn a finished screen back into plain text, row
 * by row.
 */
#include "ScreenComposer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "Glyphs.h"

namespace ampsim {

namespace {

using linamp::kScreenCells;

// The data starts with kScreenCells glyph codes, row after row, followed by one attribute byte per
// column in which bit r makes row r inverse. Canvas keeps a reference, so the Screen must outlive
// it.
class Canvas {
public:
    // Blanks the glyph cells only; the attribute bytes stay as the Screen was created.
    explicit Canvas(Screen& screen) : s_(screen) {
        std::fill_n(s_.data.begin(), kScreenCells, glyph::Text(' '));
    }

    // Cells outside the screen are skipped, so text that is too long is cut at the right edge and
    // does not run into the next row.
    void Put(int row, int column, std::uint8_t code) {
        if (row >= 0 && row < kRows && column >= 0 && column < kColumns)
            s_.data[row * kColumns + column] = code;
    }
    // Meant for ASCII from the space upwards, because the glyph code is the character minus 32.
    // Inverse toggles the cells, so writing inverse text twice in one place cancels the highlight.
    void Text(int row, int column, std::string_view text, bool inverse = false) {
        for (char ch : text) {
            Put(row, column, glyph::Text(ch));
            if (inverse) Invert(row, column, 1);
            ++column;
        }
    }
    // Right-aligned in width cells.
    void TextRight(int row, int column, int width, std::string_view text) {
        // "C- C+" in 12 cells from column 26 starts at column 33 and ends at 37. Text wider than
        // the field spills out to the left, over whatever stands there.
        Text(row, column + width - static_cast<int>(text.size()), text);
    }
    // Toggles row's bit in count neighbouring columns: row 2 flips 0x04. Only the right edge is
    // clipped, so column must not be negative and row must be 0 to 7.
    void Invert(int row, int column, int count) {
        for (int c = column; c < column + count && c < kColumns; ++c)
            s_.data[kScreenCells + c] ^= static_cast<std::uint8_t>(1u << row);
    }
    // Flips all eight rows of each column; cells that were highlighted become normal and so still
    // stand out.
    void InvertAll() {
        for (int c = 0; c < kColumns; ++c) s_.data[kScreenCells + c] ^= 0xFF;
    }
    // A frame of full-cell pieces around rows top..bottom, columns 0..39.
    void Frame(int top, int bottom) {
        Put(top, 0, glyph::FrameTopLeft);
        Put(top, kColumns - 1, glyph::FrameTopRight);
        Put(bottom, 0, glyph::FrameBottomLeft);
        Put(bottom, kColumns - 1, glyph::FrameBottomRight);
        for (int c = 1; c < kColumns - 1; ++c) {
            Put(top, c, glyph::FrameTop);
            Put(bottom, c, glyph::FrameBottom);
        }
        for (int r = top + 1; r < bottom; ++r) {
            Put(r, 0, glyph::FrameLeft);
            Put(r, kColumns - 1, glyph::FrameRight);
        }
    }
    // A bar of `cells` cells (two caps and the segments between), filled in
    // half-cell steps; every fifth segment carries a tall scale tick.
    void Bar(int row, int column, int cells, double fraction) {
        // For 10 cells and a fraction of 0.3 there are 8 segments and 16 half steps; 4.8 rounds to
        // 5, which fills segments 0 and 1, half fills segment 2 and leaves the rest empty.
        const int segments = cells - 2;
        const int halves =
            static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * segments * 2));
        Put(row, column, halves > 0 ? glyph::BarStartFilled : glyph::BarStart);
        for (int i = 0; i < segments; ++i) {
            // Segments 4, 9, 14 and so on get the tall tick, whatever their filling.
            const bool tick = i % 5 == 4;
            // What is left for this segment after the ones before it took two halves each: 0
            // empty, 1 half, 2 full.
            const int fill = std::clamp(halves - 2 * i, 0, 2);
            const std::uint8_t code = fill == 0   ? (tick ? glyph::BarEmptyTick : glyph::BarEmpty)
                                      : fill == 1 ? (tick ? glyph::BarHalfTick : glyph::BarHalf)
                                                  : (tick ? glyph::BarFullTick : glyph::BarFull);
            Put(row, column + 1 + i, code);
        }
        // The start cap fills with the first half step, the end cap only when every segment is
        // full.
        Put(row, column + cells - 1, halves == segments * 2 ? glyph::BarEndFilled : glyph::BarEnd);
    }

private:
    Screen& s_;
};

// Cuts the result at 63 characters. The arguments go to a C variadic function, so strings must be
// passed as C strings; callers copy a string_view into a std::string first because a view need not
// end in a zero.
std::string Format(const char* format, auto... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Both tables are indexed with the enum's value, so their order has to follow PowerLevel and
// DisplayPage.
constexpr std::array<std::string_view, 3> kLevelNames{"LOW", "MID", "HIGH"};
constexpr std::array<std::string_view, kPageCount> kPageNames{"MAIN", "POWER", "CAT", "DISPLAY",
                                                              "INFO"};

std::string_view LevelName(PowerLevel level) {
    return kLevelNames[static_cast<int>(level)];
}

// The title sits in an inverse block with one blank on either side. "POWER" takes columns 1 to 5,
// the block covers 0 to 6, and rest begins at column 8.
void Title(Canvas& cv, std::string_view title, std::string_view rest = {}) {
    cv.Text(0, 0, " ");
    cv.Text(0, 1, title);
    cv.Text(0, 1 + static_cast<int>(title.size()), " ");
    cv.Invert(0, 0, static_cast<int>(title.size()) + 2);
    cv.Text(0, static_cast<int>(title.size()) + 3, rest);
}

// One setting per line inside the frame: name, value, the keys that change it.
void Setting(Canvas& cv, int row, std::string_view name, std::string_view value,
             std::string_view keys, bool selected = false) {
    // The name has 15 cells before the value at column 17 starts; the keys end at column 37.
    cv.Text(row, 2, name);
    cv.Text(row, 17, value);
    cv.TextRight(row, 26, 12, keys);
    // Covers columns 1 to 38 and leaves the frame at both sides alone.
    if (selected) cv.Invert(row, 1, kColumns - 2);
}

void MainPage(Canvas& cv, const Amplifier& amp) {
    // Transmitting is tested first, so it hides OPERATE. The three labels have the same width.
    if (amp.Transmitting()) {
        cv.Text(0, 0, "    TX   ", true);
    } else if (amp.Operate()) {
        cv.Text(0, 0, " OPERATE ", true);
    } else {
        cv.Text(0, 0, " STANDBY ");
    }
    cv.TextRight(0, 10, 4, amp.BandName());
    cv.Text(0, 15, Format("ANT%d", amp.Antenna()));
    cv.Text(0, 20, Format("IN%d", amp.Input()));
    cv.Text(0, 24, LevelName(amp.Level()));
    if (amp.CatMode()) cv.Text(0, 30, "CAT", true);
    if (amp.Tuning()) cv.Text(0, 35, "TUNE", true);

    cv.Frame(1, 4);
    const double forward = amp.ForwardPower();
    cv.Text(2, 1, "PO");
    // The scale ends at the highest limit the amplifier has, not at the limit of the selected
    // level, so the bar keeps its meaning when the level changes.
    cv.Bar(2, 4, 26, forward / Amplifier::kMaxLimitWatts);
    cv.TextRight(2, 31, 5, Format("%dW", static_cast<int>(std::lround(forward))));
    cv.Text(3, 1, "SWR");
    // Below 1 W forward power there is no useful SWR: the bar stays empty and the number becomes
    // dashes.
    const bool measuring = forward >= 1.0;
    // The bar runs from SWR 1.0 (empty) to 3.0 (full), so 2.0 fills 12 of the 24 segments; higher
    // values stay at full.
    cv.Bar(3, 4, 26, measuring ? (amp.Swr() - 1.0) / 2.0 : 0.0);
    cv.TextRight(3, 31, 5, measuring ? Format("%.2f", amp.Swr()) : std::string("-.--"));

    cv.Text(5, 1, Format("L %3d", amp.L()));
    cv.Text(5, 8, Format("C %3d", amp.C()));
    cv.Text(5, 16, Format("REF %4dW", static_cast<int>(std::lround(amp.ReflectedPower()))));
    cv.Text(5, 28, Format("LIM %4dW", amp.LimitWatts(amp.Level())));
    cv.Text(6, 1, "ORVANT LINEAR");
    cv.Text(6, 16, "FW ");
    // The running firmware is named by the number of updates installed; none means the factory
    // version.
    cv.Text(6, 19,
            amp.Firmware().updates == 0 ? std::string("FACTORY 1.00")
                                        : Format("UPDATE %d", amp.Firmware().updates));
}

void PowerPage(Canvas& cv, const Amplifier& amp) {
    Title(cv, "POWER", Format("LEVEL %s", std::string(LevelName(amp.Level())).c_str()));
    cv.Frame(1, 6);
    for (int i = 0; i < 3; ++i) {
        const auto level = static_cast<PowerLevel>(i);
        // The three levels start at columns 2, 14 and 26. Each text is 10 cells wide as long as
        // the watts fit in four digits, and the highlight adds the cell before it.
        const int column = 2 + 12 * i;
        cv.Text(2, column,
                Format("%-4s %4dW", std::string(LevelName(level)).c_str(), amp.LimitWatts(level)));
        if (level == amp.Level()) cv.Invert(2, column - 1, 11);
    }
    Setting(cv, 4, "OUTPUT LIMIT", Format("%dW", amp.LimitWatts(amp.Level())), "C- C+");
    // The limit is held in tenths, so 25 is shown as "2.5" without floating point.
    Setting(cv, 5, "SWR ALARM",
            Format("%d.%d", amp.SwrLimitTenths() / 10, amp.SwrLimitTenths() % 10), "L- L+");
}

void CatPage(Canvas& cv, const Amplifier& amp) {
    Title(cv, "CAT", amp.CatMode() ? "MODE ON" : "MODE OFF");
    cv.Frame(1, 6);
    Setting(cv, 2, "CAT MODE", amp.CatMode() ? "ON" : "OFF", "CAT");
    Setting(cv, 3, "BAUD RATE", Format("%d", amp.CatBaud()), "C- C+");
    Setting(cv, 4, "ADDRESS", Format("%02Xh", amp.CatAddress()), "L- L+");
}

void DisplayPageOf(Canvas& cv, const Amplifier& amp) {
    Title(cv, "DISPLAY");
    cv.Frame(1, 6);
    Setting(cv, 2, "NEGATIVE", amp.Negative() ? "ON" : "OFF", "INPUT");
    Setting(cv, 3, "CONTRAST", Format("%d", amp.Contrast()), "C+");
    // Ten cells give 8 segments, so each contrast step up to 8 fills exactly one.
    cv.Bar(4, 17, 10, amp.Contrast() / 8.0);
}

void InfoPage(Canvas& cv, const Amplifier& amp) {
    const auto& fw = amp.Firmware();
    Title(cv, "INFO");
    cv.Frame(1, 6);
    Setting(cv, 2, "FIRMWARE",
            fw.updates == 0 ? std::string("FACTORY 1.00") : Format("UPDATE %d", fw.updates), "");
    // Block count and total describe an installed image, so the row is left out for factory
    // firmware.
    if (fw.updates > 0) {
        Setting(cv, 3, "IMAGE", Format("%zu BLK %08X", fw.blocks, fw.total), "");
    }
    Setting(cv, 4, "PACKAGE KEY", Format("%02Xh", amp.PackageKey()), "");
    Setting(cv, 5, "CAT ADDRESS", Format("%02Xh", amp.CatAddress()), "");
}

void MenuPage(Canvas& cv, const Amplifier& amp) {
    Title(cv, "SET", "MENU");
    cv.Frame(1, 6);
    const auto item = amp.CurrentMenuItem();
    // The selected row is the one whose item equals CurrentMenuItem; the key column stays empty
    // because the hint in row 7 serves all three.
    Setting(cv, 2, "BEEP", amp.Beep() ? "ON" : "OFF", "", item == MenuItem::Beep);
    Setting(cv, 3, "TX DELAY", Format("%d MS", amp.TxDelayMs()), "", item == MenuItem::TxDelay);
    Setting(cv, 4, "FAN", amp.FanMax() ? "MAX" : "AUTO", "", item == MenuItem::Fan);
    // Row 7 normally belongs to the footer, which Compose leaves out while the menu is open unless
    // an alarm has to be shown.
    cv.Put(7, 1, glyph::ArrowLeft);
    cv.Put(7, 3, glyph::ArrowRight);
    cv.Text(7, 5, "CHANGE   SET NEXT");
}

void FirmwarePage(Canvas& cv, const Amplifier& amp) {
    const auto& t = amp.Transfer();
    Title(cv, "FIRMWARE UPDATE");
    cv.Frame(1, 6);
    // The order of the tests matters: an inactive transfer is waiting whatever its counters say,
    // and an ended one reports its block total instead of the last block received.
    if (!t.active)
        cv.Text(2, 2, "WAITING FOR PACKAGE...");
    else if (t.ended)
        cv.Text(2, 2, Format("ALL %zu BLOCKS RECEIVED", t.blocks));
    else if (t.blocks == 0)
        cv.Text(2, 2, "TRANSFER STARTED");
    else
        cv.Text(2, 2, Format("RECEIVING BLOCK %zu  TAG %02X", t.blocks, t.lastTag));
    // The running total appears only while a transfer is active, and its hex form can be compared
    // with the block sums in the frame log.
    if (t.active) cv.Text(3, 2, Format("TOTAL %08X", t.total));
    cv.Text(4, 2, "RUNNING ");
    cv.Text(4, 10,
            amp.Firmware().updates == 0 ? std::string("FACTORY 1.00")
                                        : Format("UPDATE %d", amp.Firmware().updates));
    cv.Text(7, 0, " DO NOT SWITCH OFF ", true);
}

// An alarm takes the whole row and hides both the tuning message and the page number.
void Footer(Canvas& cv, const Amplifier& amp) {
    if (!amp.Alarm().empty()) {
        // Blanks the row first, since the menu's key hint may be there already.
        cv.Text(7, 0, std::string(kColumns, ' '));
        cv.Text(7, 1, "ALARM: " + amp.Alarm());
        // The hint covers columns 23 to 38 and is written after the alarm, so an alarm name of
        // more than 15 characters loses its end.
        cv.TextRight(7, 20, 19, "SET ACKNOWLEDGES");
        cv.Invert(7, 0, kColumns);
        return;
    }
    if (amp.Tuning()) {
        cv.Text(7, 0, " TUNING... ", true);
    } else {
        cv.Text(7, 1, "DISPLAY ");
        cv.Text(7, 9, kPageNames[static_cast<int>(amp.Page())]);
    }
    // Pages count from 1 on screen; with single digits the field fills columns 35 to 39.
    cv.Text(7, 35, Format(" %d/%d ", static_cast<int>(amp.Page()) + 1, kPageCount), true);
}

}  // namespace

// The lamp bits are active low. With the amplifier running in operate and nothing else on, the On
// and Operate bits are 0 and the other bits, unused ones included, are 1.
std::uint8_t ScreenComposer::Status(const Amplifier& amp) {
    using namespace linamp::lamp;
    std::uint8_t active = 0;  // bits whose condition holds; sent inverted
    if (amp.Running()) active |= On;
    if (amp.Operate()) active |= Operate;
    if (amp.Transmitting()) active |= Tx;
    if (amp.Tuning()) active |= Tune;
    if (amp.MenuOpen()) active |= Set;
    if (!amp.Alarm().empty()) active |= Alarm;
    return static_cast<std::uint8_t>(~active);
}

Screen ScreenComposer::Compose(const Amplifier& amp) {
    Screen screen;
    screen.status = Status(amp);
    Canvas cv(screen);
    // A requested or running update hides the menu, the pages and the footer, and with the footer
    // the alarm text; the alarm lamp in the status byte still shows it.
    if (amp.UpdateRequested() || amp.Transfer().active) {
        FirmwarePage(cv, amp);
    } else {
        if (amp.MenuOpen()) {
            MenuPage(cv, amp);
        } else {
            switch (amp.Page()) {
                case DisplayPage::Main:
                    MainPage(cv, amp);
                    break;
                case DisplayPage::Power:
                    PowerPage(cv, amp);
                    break;
                case DisplayPage::Cat:
                    CatPage(cv, amp);
                    break;
                case DisplayPage::Display:
                    DisplayPageOf(cv, amp);
                    break;
                case DisplayPage::Info:
                    InfoPage(cv, amp);
                    break;
            }
        }
        // An open menu keeps its key hint in row 7, but an alarm overrides it.
        if (!amp.MenuOpen() || !amp.Alarm().empty()) Footer(cv, amp);
    }
    // Works by toggling the attribute bits, so the glyph codes and the status byte stay the same
    // in negative display.
    if (amp.Negative()) cv.InvertAll();
    return screen;
}

// Makes a row readable as ASCII, one character per cell. A 10-cell bar at 0.3 reads "###=.....]";
// tall and short ticks look the same.
std::string Screen::RowText(int row) const {
    std::string text;
    for (int c = 0; c < kColumns; ++c) {
        const std::uint8_t code = Code(row, c);
        char ch = '?';
        // Codes below 96 are ASCII minus 32, so 33 becomes 'A'. Codes from 96 to 127 and from 224
        // up come out blank, and a graphic glyph without a case below stays '?'.
        if (code < 96)
            ch = static_cast<char>(code + 32);
        else if (code < 128 || code >= 224)
            ch = ' ';
        else
            switch (code) {
                case glyph::BarStartFilled:
                case glyph::BarFull:
                case glyph::BarFullTick:
                case glyph::BarEndFilled:
                    ch = '#';
                    break;
                case glyph::BarHalf:
                case glyph::BarHalfTick:
                    ch = '=';
                    break;
                case glyph::BarStart:
                    ch = '[';
                    break;
                case glyph::BarEnd:
                    ch = ']';
                    break;
                case glyph::BarEmpty:
                case glyph::BarEmptyTick:
                    ch = '.';
                    break;
                case glyph::FrameTop:
                case glyph::FrameBottom:
                    ch = '-';
                    break;
                case glyph::FrameLeft:
                case glyph::FrameRight:
                    ch = '|';
                    break;
                case glyph::FrameTopLeft:
                case glyph::FrameTopRight:
                case glyph::FrameBottomLeft:
                case glyph::FrameBottomRight:
                    ch = '+';
                    break;
                case glyph::ArrowLeft:
                    ch = '<';
                    break;
                case glyph::ArrowRight:
                    ch = '>';
                    break;
                default:
                    break;
            }
        text += ch;
    }
    return text;
}

// Gives '#' for an inverse cell and '.' for a normal one, so it lines up column by column with
// RowText. In negative display the marks are swapped, since the flip is part of the data.
std::string Screen::RowInverse(int row) const {
    std::string text;
    for (int c = 0; c < kColumns; ++c) text += Inverse(row, c) ? '#' : '.';
    return text;
}

}  // namespace ampsim
