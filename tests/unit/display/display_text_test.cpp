// The display as text: screens to text, every glyph to its character, and the
// throttle that spaces out the screen reader's change events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/ChangeThrottle.h"
#include "display/CharacterGenerator.h"
#include "display/DisplayText.h"
#include "display/LcdBitmap.h"

namespace linamp {
namespace {

// Handles one to three bytes per character, so expected texts must stay below U+10000. Plain ASCII
// passes through unchanged.
std::string Utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The micro sign, 0xB5, gives 0xC0 | 2 = 0xC2 and 0x80 | 0x35 = 0xB5.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+2584, the lower half block, becomes E2 96 84: the top four bits, then two groups
            // of six.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A screen as the amplifier sends it. rows: ASCII text, where the letters of
// `graphics` stand for the graphic codes given with them; inverse: '#' marks
// an inverse cell.
struct Screen {
    // Both lists may be shorter than the 8 x 40 screen; FrameOf fills up what is left out.
    std::vector<std::string> rows;
    std::vector<std::string> inverse{};
};

// Lays the screen out as the frame holds it: the cell codes row by row, then one attribute byte
// per column, in which bit r inverts row r.
ScreenFrame FrameOf(const Screen& s) {
    ScreenFrame f;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 40; ++c) {
            // A cell beyond the given text is a space, which the subtraction below turns into code
            // 0.
            const char ch =
                r < static_cast<int>(s.rows.size()) && c < static_cast<int>(s.rows[r].size())
                    ? s.rows[r][c]
                    : ' ';
            // Graphic codes come as \x80..\xDF; text as ASCII - 32.
            const auto byte = static_cast<std::uint8_t>(ch);
            // The comparison needs the unsigned byte, because plain char may be signed and \x85
            // would then be negative and be taken for text. 'A' (65) becomes 33, while \x85 stays
            // 133.
            f.ReceiveBuffer[r * 40 + c] =
                byte >= 0x80 ? byte : static_cast<std::uint8_t>(byte - 32);
            // The bit is ORed in, so a column that is inverse in several rows keeps all its bits:
            // marks in rows 0 and 7 give 0x81.
            if (r < static_cast<int>(s.inverse.size()) &&
                c < static_cast<int>(s.inverse[r].size()) && s.inverse[r][c] == '#')
                f.ReceiveBuffer[kScreenCells + c] |= static_cast<std::uint8_t>(1u << r);
        }
    return f;
}

TEST(DisplayText, ScreensReadAsShown) {
    struct Case {
        const char* name;
        Screen screen;
        const char* note;
        std::string text;
    };
    // Columns 1 to 8 are marked and column 0 is not. The row still reads as plain [selected],
    // since the marks cover all of its text.
    const std::string inv8 = " " + std::string(8, '#');
    // When the marks cover all the text of a row it ends in [selected]; when they cover part of
    // it, each inverse run is named without its outer spaces. Marks on columns 0 to 8 of " OPERATE
    // 20m" take in a space on both sides of the word and give [selected: OPERATE]. A note follows
    // on a line of its own, or stands alone when the screen is blank.
    const Case cases[] = {
        {"blank", {{}}, "", ""},
        {"plain rows: leading spaces kept, trailing trimmed, empty rows at the end left out",
         {{" STANDBY   20m ANT1   ", "", "  L 110  C 164      "}},
         "",
         " STANDBY   20m ANT1\n\n  L 110  C 164"},
        {"an empty row between rows stays",
         {{"", "", "", "", "", "", "", " DISPLAY MAIN"}},
         "",
         "\n\n\n\n\n\n\n DISPLAY MAIN"},
        {"a bar graph: caps, filled, half, empty and ticked segments",
         {{"PWR \x85\x88\x8B\x86\x89\x82\x83\x84  \x81\x82\x8C"}},
         "",
         Utf8(U"PWR ▐▄▄▖▖═╧╡  ╞═▌")},
        {"frames and arrows",
         {{"\xA5\x9F\x9F\xA2", "\xA4\x9D\x9E\xA1", "\xA6\xA0\xA0\xA3"}},
         "",
         Utf8(U"┌▔▔┐\n▏◁▷▕\n└▁▁┘")},
        {"micro sign and degree", {{"5\x80H 40\xAA"}}, "", Utf8(U"5µH 40°")},
        {"a whole row inverse",
         {{"", " TX DELAY     10 ms   "}, {"", " " + std::string(38, '#')}},
         "",
         "\n TX DELAY     10 ms [selected]"},
        {"part of a row inverse names what is inverse",
         {{" OPERATE   20m", "", "", "", "", "", "", " DISPLAY MAIN    1/5"},
          {"#########", "", "", "", "", "", "", "                #####"}},
         "",
         " OPERATE   20m [selected: OPERATE]\n\n\n\n\n\n\n DISPLAY MAIN    1/5 [selected: 1/5]"},
        {"two inverse fields in one row",
         {{" A  B  C"}, {"##    ##"}},
         "",
         " A  B  C [selected: A, C]"},
        {"an inverse blank row is a selected empty row",
         {{"x"}, {"", "########################################"}},
         "",
         "x\n[selected]"},
        {"the whole screen negative",
         {{"ON"}, std::vector<std::string>(8, std::string(40, '#'))},
         "",
         "ON [selected]\n[selected]\n[selected]\n[selected]\n[selected]\n[selected]\n"
         "[selected]\n[selected]"},
        {"off line: the note after the rows", {{}}, "OFF-LINE", "OFF-LINE"},
        {"frozen", {{" TX  600W"}, {inv8}}, "STILL IMAGE", " TX  600W [selected]\nSTILL IMAGE"},
    };
    for (const Case& c : cases) {
        // A new bitmap for each case, so no cell is left over from the screen before.
        LcdBitmap bitmap;
        bitmap.DrawScreenFrame(FrameOf(c.screen));
        EXPECT_EQ(DisplayText(bitmap, c.note), c.text) << c.name;
    }
}

TEST(DisplayText, FollowsWhatIsDrawnOverAFrameAndTheClear) {
    LcdBitmap bitmap;
    bitmap.DrawScreenFrame(FrameOf({{" STANDBY", "", "  old text", "", "", "", "", " MAIN"}}));
    // The revision is only compared for being different; by how much it moves is left open.
    const auto before = bitmap.CellRevision();
    // The firmware update's progress text, in text mode, over the message rows.
    bitmap.BlankMessageRows();
    bitmap.DrawString(0, 3, kTextStyle, "Block 2 of 7");
    // Blanking takes rows 2 to 6, so "old text" in row 2 is gone, while rows 0 and 7 still hold
    // what the frame drew.
    EXPECT_EQ(DisplayText(bitmap), " STANDBY\n\n\nBlock 2 of 7\n\n\n\n MAIN");
    EXPECT_NE(bitmap.CellRevision(), before);

    // Taken again after the text is drawn, so the checks below see just the pixel and the clear.
    const auto drawn = bitmap.CellRevision();
    bitmap.PutPixel(10, 10, 0xFFFFFF);  // pixels alone are no cells
    EXPECT_EQ(bitmap.CellRevision(), drawn);
    bitmap.ClearDisplay();
    EXPECT_EQ(DisplayText(bitmap), "");
    EXPECT_NE(bitmap.CellRevision(), drawn);
}

// Every code of the character set: what a frame with it in a cell reads as.
TEST(DisplayText, EveryGlyphReadsAsItsNearestCharacter) {
    // 128..223, in code order.
    const std::u32string_view graphics =
        U"µ╞═╧╡▐▖▗▄▖▗▄▌─┬│╥║⊏═╡╠╣⊐⊏◁△▽▷◁▷▔▁▕┐┘▏┌└(×)°⊏⊐◣✓ ┌▔╭═╮╭═╭╮╱▔▏◿▁▁▁"
        U"╱╱ ╱╱╱╱▏╭─╮╱╱╱╱═╯╱─╱╱╷╱─╱└╱╱└═══";
    // Stops the test here if the string has the wrong length, because the loop indexes it up to 95
    // without a range check.
    ASSERT_EQ(graphics.size(), 96u);
    for (int code = 0; code < 256; ++code) {
        char32_t expected = U' ';
        // Codes 0 to 94 are ASCII 32 to 126. Code 95 would be 127, a control character, and stays
        // a space like 96 to 127 and 224 to 255.
        if (code < 95) expected = static_cast<char32_t>(code + 32);
        if (code >= 128 && code < 224) expected = graphics[code - 128];
        EXPECT_EQ(GlyphChar(static_cast<std::uint8_t>(code)), expected) << "code " << code;

        // A glyph without a dot reads as a space, and only such a glyph.
        const auto& dots = CharacterGenerator[code];
        const bool blank = std::all_of(dots.begin(), dots.end(), [](auto b) { return b == 0; });
        // Ties the text to the dots: 175 and 194 lie among the graphics but have no dot, so the
        // string above holds a space for them.
        EXPECT_EQ(blank, expected == U' ') << "code " << code;

        LcdBitmap bitmap;
        ScreenFrame frame;
        // The same code again, now by way of a frame with only the first cell set.
        frame.ReceiveBuffer[0] = static_cast<std::uint8_t>(code);
        bitmap.DrawScreenFrame(frame);
        // A single blank cell gives empty text and not a space, because trailing blanks and empty
        // rows at the end are dropped.
        EXPECT_EQ(DisplayText(bitmap), expected == U' ' ? "" : Utf8({&expected, 1}))
            << "code " << code;
    }
}

using namespace std::chrono_literals;
using Clock = ChangeThrottle::Clock;

// Changes at the given times (ms); the caller's timer fires exactly at Due().
// Returns the times of the announcements.
std::vector<int> Announced(const std::vector<int>& changes, int until) {
    ChangeThrottle throttle(250ms);
    // Time is passed in and starts at the clock's zero point, so nothing here sleeps or depends on
    // the real clock.
    const Clock::time_point t0{};
    auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    std::vector<int> out;
    std::size_t next = 0;
    for (int ms = 0; ms <= until; ++ms) {
        // The timer comes before the changes of the same millisecond. With a change every 100 ms,
        // the one at 0 is announced at once and those at 100 and 200 wait for 250; at 500 the
        // timer announces the change from 300 and 400, and the change at 500 itself waits for 750.
        if (const auto due = throttle.Due(); due && *due <= at(ms) && throttle.Expired(at(ms)))
            out.push_back(ms);
        // Moves on only when a time matches exactly, so the times must be in ascending order;
        // equal times are all handled in the same step.
        for (; next < changes.size() && changes[next] == ms; ++next)
            if (throttle.Changed(at(ms))) out.push_back(ms);
    }
    return out;
}

TEST(ChangeThrottle, AtMostFourASecondAndTheLastChangeIsNeverLost) {
    struct Case {
        const char* name;
        std::vector<int> changes;
        std::vector<int> announced;
    };
    const Case cases[] = {
        {"one change: at once", {40}, {40}},
        {"ten frames in a second: four, then the last one once the interval is over",
         {0, 100, 200, 300, 400, 500, 600, 700, 800, 900},
         {0, 250, 500, 750, 1000}},
        {"changes further apart than the interval: each at once", {0, 300, 900}, {0, 300, 900}},
        {"a burst after a quiet spell: the first at once, the rest together",
         {0, 1000, 1010, 1020},
         {0, 1000, 1250}},
    };
    for (const Case& c : cases) {
        // The latest change in the cases is at 1020, so 3000 leaves ample time for the last
        // waiting one to be announced.
        const auto announced = Announced(c.changes, 3000);
        EXPECT_EQ(announced, c.announced) << c.name;
        // No second holds more than four.
        for (int start = 0; start <= 3000; ++start)
            EXPECT_LE(std::count_if(announced.begin(), announced.end(),
                                    [&](int t) { return t >= start && t < start + 1000; }),
                      4)
                << c.name << " from " << start;
    }
}

TEST(ChangeThrottle, ATimerThatFiresEarlyAnnouncesNothing) {
    ChangeThrottle throttle(250ms);
    const Clock::time_point t0{};
    EXPECT_TRUE(throttle.Changed(t0));
    // A change that was announced at once leaves nothing waiting, so there is no time for a timer.
    EXPECT_FALSE(throttle.Due());
    EXPECT_FALSE(throttle.Expired(t0 + 300ms)) << "nothing waits";
    // The call for 300 ms above announced nothing and so started no new interval; this change at
    // 100 ms is still measured from t0.
    EXPECT_FALSE(throttle.Changed(t0 + 100ms));
    // Due counts from the last announcement and not from the change that waits, which would give
    // 350 ms.
    ASSERT_EQ(throttle.Due(), t0 + 250ms);
    // Coming too early must not use up the waiting change, or the call at 251 ms would have
    // nothing to announce.
    EXPECT_FALSE(throttle.Expired(t0 + 249ms));
    EXPECT_TRUE(throttle.Expired(t0 + 251ms));
    EXPECT_FALSE(throttle.Due());
}

}  // namespace
}  // namespace linamp
