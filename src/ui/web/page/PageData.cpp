/*
 * Renders the shared keypad tables as text for the web page: HTML for the panels with their
 * buttons and lamps, and one JSON object for the script. KeypadMarkup walks the layout panel by
 * panel and hands each button and lamp to its own helper, while TerminalDataJson walks the key
 * tables. Both name a key by its SpokenName, which is how an entry in the JSON finds its button in
 * the markup. Text from the tables goes through HtmlEscaped or JsonString, depending on where it
 * lands.
 */
#include "ui/web/page/PageData.h"

#include <cstdio>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeyTables.h"
#include "keypad/KeypadLayout.h"
#include "keypad/KeypadTips.h"
#include "keypad/LampRules.h"
#include "session/OffQuestion.h"

namespace linamp::page {

namespace {

// The full keypad is the same in both programs.
const KeypadLayout& Full() {
    return LayoutOf(Pad::Full, LinkKind::Serial);
}

// Four significant digits: 1 of 3 gives "33.33%". whole must not be 0.
std::string Percent(int part, int whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g%%", 100.0 * part / whole);
    return text;
}

// The box's left and top are taken as relative to the panel, whose own position plays no part. As
// percentages they let the keypad scale with the page: left 50 in a panel 200 wide gives
// "left:25%".
std::string PlaceStyle(const Box& box, const Box& panel) {
    return "left:" + Percent(box.left, panel.width) + ";top:" + Percent(box.top, panel.height) +
           ";width:" + Percent(box.width, panel.width) +
           ";height:" + Percent(box.height, panel.height);
}

// The caption as the button shows it: the spaces that make room for the
// arrow dropped, the accelerator letter underlined.
std::string CaptionMarkup(const char* caption) {
    std::string out;
    for (const char* c = caption; *c; ++c) {
        if (*c == ' ') continue;
        // The marker itself is dropped and the letter after it underlined, so "&Set" shows as Set
        // with its S underlined. An ampersand at the very end marks nothing and is shown as text.
        if (*c == '&' && c[1] != '\0') {
            ++c;
            out += "<u>" + HtmlEscaped(std::string(1, *c)) + "</u>";
        } else {
            out += HtmlEscaped(std::string(1, *c));
        }
    }
    return out;
}

// The triangle's points are written in glyph units, and the viewBox has the same size, so the page
// can draw the arrow at any scale.
std::string ArrowMarkup(bool pointsRight) {
    std::string points;
    for (const GlyphPoint& p : ArrowTriangle(pointsRight)) {
        if (!points.empty()) points += ' ';
        points += std::to_string(p.x) + "," + std::to_string(p.y);
    }
    const std::string size = std::to_string(kArrowGlyphSize);
    return "<svg class=\"arrow\" viewBox=\"0 0 " + size + " " + size +
           "\" aria-hidden=\"true\"><polygon points=\"" + points + "\"/></svg>";
}

// The keypad window's tip, without the wheel: the page has none.
std::string PageTip(FrontKey key) {
    const std::string tip = ButtonTip(Pad::Full, key);
    std::string out;
    std::size_t start = 0;
    while (start < tip.size()) {
        std::size_t end = tip.find('\n', start);
        if (end == std::string::npos) end = tip.size();
        const std::string line = tip.substr(start, end - start);
        // The line break goes in front of a kept line and only when something precedes it, so
        // dropping a "Wheel" line, even the first or last, leaves no blank line behind.
        if (line.rfind("Wheel", 0) != 0) out += (out.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return out;
}

// A latching button also starts with aria-pressed false, which tells a screen reader that it is a
// toggle. The button is written disabled, so it can't be clicked until something on the page
// enables it.
std::string ButtonMarkup(const ButtonPlace& b, const Box& panel) {
    const std::string name = SpokenName(b.key);
    const bool latches = LatchOfButton(b.key).has_value();
    std::string caption = "<span>" + CaptionMarkup(TextOf(b.key).caption) + "</span>";
    if (b.arrow == ArrowGlyph::LeftBefore) caption = ArrowMarkup(false) + caption;
    if (b.arrow == ArrowGlyph::RightAfter) caption += ArrowMarkup(true);
    return "<button type=\"button\" class=\"key\" data-key=\"" + HtmlEscaped(name) + "\"" +
           (latches ? " data-latches=\"true\" aria-pressed=\"false\"" : "") + " aria-label=\"" +
           HtmlEscaped(name) + "\" title=\"" + HtmlEscaped(PageTip(b.key)) + "\" style=\"" +
           PlaceStyle(b.box, panel) + ";color:" + CssColour(b.captionColour) + "\" disabled>" +
           caption + "</button>\n";
}

std::string LampMarkup(const LampPlace& l, const Box& panel) {
    // The lamp rules are asked twice, with all bits set and with none, to get both looks of this
    // lamp. Both colour pairs go into the style as custom properties, so switching the lamp needs
    // no new colours from the server. The lamp's enum value is the index into the result.
    const auto lit = FullKeypadLamps(0xFF)[static_cast<int>(l.lamp)];
    const auto dark = FullKeypadLamps(0x00)[static_cast<int>(l.lamp)];
    const std::string caption = LampCaption(l.lamp);
    return "<span class=\"lamp\" data-lamp=\"" + caption + "\" data-lit=\"false\" role=\"img\"" +
           " aria-label=\"" + caption + " lamp, dark\" title=\"" +
           HtmlEscaped(LampTip(Pad::Full, l.lamp)) + "\" style=\"" + PlaceStyle(l.box, panel) +
           ";--lit-back:" + CssColour(lit.background) + ";--lit-text:" + CssColour(lit.text) +
           ";--dark-back:" + CssColour(dark.background) + ";--dark-text:" + CssColour(dark.text) +
           "\">" + HtmlEscaped(caption) + "</span>\n";
}

std::string KeyName(FrontKey key) {
    return JsonString(SpokenName(key));
}

}  // namespace

// Fits element text and attribute values in double quotes; an apostrophe passes unchanged, so
// single-quoted attributes must not be filled with it. The newline becomes a character reference,
// which keeps the line breaks of a tip in its title attribute.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "&#10;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The result includes its surrounding quotes, so callers add none. Bytes from 0x80 up pass
// unchanged, which keeps UTF-8 text intact.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up is negative and would pass for a control
        // character in the test below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '<') {
            out += "\\u003c";  // never "</script>" inside the page's script element
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Red is in the lowest byte, so the bytes come out in reverse: 0x00112233 gives "#332211". The
// buffer holds exactly the seven characters and the terminating null.
std::string CssColour(std::uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF);
    return text;
}

std::string KeypadMarkup() {
    const KeypadLayout& layout = Full();
    std::string out;
    for (std::size_t p = 0; p < layout.panels.size(); ++p) {
        const Box& panel = layout.panels[p].box;
        // The aspect ratio gives the panel its height for whatever width the page allows; the
        // percentages of top and height inside it depend on that.
        out += "<div class=\"panel\" data-panel=\"" + HtmlEscaped(layout.panels[p].name) +
               "\" style=\"aspect-ratio:" + std::to_string(panel.width) + "/" +
               std::to_string(panel.height) + "\">\n";
        // Buttons and lamps name their panel by its index in layout.panels, so the order of the
        // panels there matters.
        for (const ButtonPlace& b : layout.buttons)
            if (b.panel == int(p)) out += ButtonMarkup(b, panel);
        for (const LampPlace& l : layout.lamps)
            if (l.panel == int(p)) out += LampMarkup(l, panel);
        out += "</div>\n";
    }
    return out;
}

std::string TerminalDataJson() {
    std::string typed;
    for (const TypedKey& t : TypedKeys()) {
        if (!typed.empty()) typed += ',';
        typed += JsonString(std::string(1, t.typed)) + ":" + KeyName(t.key);
    }
    // The Ctrl letters of the full keypad's rows: a minus key sent on the
    // press, or a latch toggled when the key is let go.
    std::string ctrl;
    for (const KeyRow& row : KeyRows(Pad::Full)) {
        // Key codes of letters equal their capitals, which is why the code can be written as the
        // JSON name further down.
        if (row.key < 'A' || row.key > 'Z') continue;
        std::string entry;
        // The press is tested first, so a row whose press sends a key is never listed as a latch.
        // A row with neither step leaves entry empty and is skipped.
        if (row.ctrlDown.step == ButtonStep::PressAndSend)
            entry = "{\"key\":" + KeyName(row.ctrlDown.button) + ",\"latch\":false}";
        else if (row.ctrlUp.step == ButtonStep::ToggleLatch)
            entry = "{\"key\":" + KeyName(row.ctrlUp.button) + ",\"latch\":true}";
        if (entry.empty()) continue;
        if (!ctrl.empty()) ctrl += ',';
        ctrl += JsonString(std::string(1, char(row.key))) + ":" + entry;
    }
    // A button's underlined letter, with Alt, clicks it.
    std::string accelerators;
    for (const Accelerator& a : Accelerators()) {
        // Letters of buttons that the full keypad lacks are left out, as the page would have
        // nothing to click.
        if (!HasButton(Pad::Full, a.key)) continue;
        if (!accelerators.empty()) accelerators += ',';
        accelerators += JsonString(std::string(1, a.letter)) + ":" + KeyName(a.key);
    }
    std::string latches;
    for (const LatchButton& b : kLatchButtons) {
        if (!latches.empty()) latches += ',';
        latches += KeyName(b.button);
    }
    return "{\"typed\":{" + typed + "},\"ctrl\":{" + ctrl + "},\"alt\":{" + accelerators +
           "},\"offLetter\":" + JsonString(std::string(1, char(kOffKey))) +
           ",\"offKey\":" + KeyName(FrontKey::Off) + ",\"onKey\":" + KeyName(FrontKey::On) +
           ",\"offQuestion\":" + JsonString(kOffQuestion) + ",\"latchKeys\":[" + latches + "]}";
}

}  // namespace linamp::page
