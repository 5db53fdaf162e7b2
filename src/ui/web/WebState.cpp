/*
 * Copies what the web view shows out of the session into a WebSnapshot, and writes such a snapshot
 * as JSON. TakeSnapshot reads the session and keeps its own copies, so StateJson needs the
 * snapshot alone. SameShow compares two snapshots by what they show. The JSON is built by hand,
 * with helpers for strings, bytes, colours and booleans.
 */
#include "ui/web/WebState.h"

#include <chrono>
#include <cstdio>

#include "keypad/LampRules.h"
#include "session/TerminalSession.h"
#include "ui/web/WebRequest.h"

namespace linamp {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// UTF-8 passes as it is; quotes, backslashes and control characters escaped.
void Quoted(std::string& out, const std::string& text) {
    out += '"';
    for (char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character; unsigned, it goes through as it is.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            // With line breaks escaped the whole JSON stays on one line, which the event stream
            // needs: there a line break ends the data field.
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Two digits a byte, high half first: the bytes 0x0A, 0xFF become "0aff". No bytes give an empty
// string.
void HexBytes(std::string& out, const std::uint8_t* bytes, std::size_t n) {
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    out += '"';
}

// Red is in the lowest byte, so the order turns round: 0x00FF8000 gives "#0080ff".
void Colour(std::string& out, std::uint32_t bgr) {
    char text[16];
    std::snprintf(text, sizeof text, "\"#%02x%02x%02x\"", bgr & 0xFF, (bgr >> 8) & 0xFF,
                  (bgr >> 16) & 0xFF);
    out += text;
}

const char* Bool(bool b) {
    return b ? "true" : "false";
}

}  // namespace

// Leaves out seq and stamp, so the same picture taken at two moments counts as equal.
bool WebSnapshot::SameShow(const WebSnapshot& o) const {
    return online == o.online && frozen == o.frozen && state == o.state && device == o.device &&
           status == o.status && lampBits == o.lampBits && keysEnabled == o.keysEnabled &&
           onEnabled == o.onEnabled && latched == o.latched && notice == o.notice &&
           text == o.text && cells == o.cells && inverse == o.inverse && back == o.back &&
           fore == o.fore;
}

WebSnapshot TakeSnapshot(const TerminalSession& session, const std::string& notice) {
    WebSnapshot s;
    s.stamp = std::chrono::duration<double, std::milli>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    s.online = session.IsOnline();
    s.frozen = session.Frozen();
    const SessionPanels panels = session.Panels();
    s.state = panels.state;
    s.device = panels.device;
    // Stays unset when offline or before a frame is drawn, and StateJson then writes null.
    if (s.online && session.FrameDrawn()) s.status = session.ShownFrame().StatusByte;
    const KeypadModel& keypad = session.Keypad();
    s.lampBits = keypad.LampBits();
    // While a modal is up both flags are false, whatever the session says of the keys. Otherwise
    // Input answers for keysEnabled, and On is asked separately.
    const bool free = !session.ModalUp();
    s.keysEnabled = free && session.KeyEnabled(FrontKey::Input);
    s.onEnabled = free && session.KeyEnabled(FrontKey::On);
    if (const auto button = ButtonOfLatch(keypad.Latch())) s.latched = WebKeyName(*button);
    s.notice = notice;
    s.text = session.DisplayText();
    const LcdBitmap& bitmap = session.Display();
    for (int row = 0; row < LcdBitmap::Rows; ++row)
        for (int column = 0; column < LcdBitmap::Columns; ++column) {
            // Cells run row by row. The inverse flags are packed eight to a byte, leftmost cell in
            // the highest bit: cell 10 is byte 1, bit 0x80 >> 2 = 0x20.
            const int cell = row * LcdBitmap::Columns + column;
            s.cells[cell] = bitmap.CellGlyph(column, row);
            if (bitmap.CellInverse(column, row))
                s.inverse[cell / 8] |= static_cast<std::uint8_t>(0x80 >> (cell % 8));
        }
    s.back = bitmap.CurrentBackColor();
    s.fore = bitmap.CurrentForeColor();
    return s;
}

// The role is the one thing that control changes; the rest is the same for both kinds of client.
std::string StateJson(const WebSnapshot& s, bool control) {
    std::string out;
    out.reserve(1400 + s.text.size());
    char number[64];
    std::snprintf(number, sizeof number, "{\"seq\":%llu,\"stamp\":%.3f,",
                  static_cast<unsigned long long>(s.seq), s.stamp);
    out += number;
    out += "\"online\":";
    out += Bool(s.online);
    out += ",\"frozen\":";
    out += Bool(s.frozen);
    out += ",\"state\":";
    Quoted(out, s.state);
    out += ",\"device\":";
    Quoted(out, s.device);
    out += ",\"status\":";
    out += s.status ? std::to_string(*s.status) : "null";
    const auto lamps = FullKeypadLamps(s.lampBits);
    out += ",\"lamps\":{";
    // The lamp captions serve as member names, in the order of FullLamp, so they must differ from
    // one another.
    for (int i = 0; i < kFullLampCount; ++i) {
        if (i) out += ',';
        Quoted(out, LampCaption(static_cast<FullLamp>(i)));
        out += ':';
        out += Bool(lamps[i].lit);
    }
    out += "},\"keysEnabled\":";
    out += Bool(s.keysEnabled);
    out += ",\"onEnabled\":";
    out += Bool(s.onEnabled);
    out += ",\"latched\":";
    if (s.latched.empty())
        out += "null";
    else
        Quoted(out, s.latched);
    out += ",\"notice\":";
    Quoted(out, s.notice);
    out += ",\"role\":";
    out += control ? "\"control\"" : "\"view\"";
    out += ",\"text\":";
    Quoted(out, s.text);
    out += ",\"display\":{\"cells\":";
    HexBytes(out, s.cells.data(), s.cells.size());
    out += ",\"inverse\":";
    HexBytes(out, s.inverse.data(), s.inverse.size());
    out += ",\"back\":";
    Colour(out, s.back);
    out += ",\"fore\":";
    Colour(out, s.fore);
    out += "}}";
    return out;
}

}  // namespace linamp
