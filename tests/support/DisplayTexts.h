/*
 * Turns the form's bitmap back into strings by comparing its 6 by 8 pixel cells with patterns
 * drawn once for the printable characters. An event filter on the display area does this at each
 * paint and keeps a text only if it differs from the last one kept.
 */
#pragma once
// Reads the texts the window draws into rows 3 and 4 (the firmware update's
// messages), at every paint of its display.

#include <QEvent>
#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/qt/TForm1.h"
#include "display/CellStyle.h"
#include "display/LcdBitmap.h"

namespace linamp::test {

class DisplayTexts : public QObject {
public:
    explicit DisplayTexts(TForm1& form) : form_(form) {
        LcdBitmap probe;
        probe.SetColors(0xFFFFFF, 0);
        for (int c = 32; c < 127; ++c) {
            probe.DrawCell(0, 0, kTextStyle, static_cast<std::uint8_t>(c));
            // If two characters draw alike, emplace keeps the lower code.
            glyphs_.emplace(Cell(probe, 0, 0), static_cast<char>(c));
        }
        form.DisplayArea()->installEventFilter(this);
    }

    // The update's texts, in the order drawn.
    std::vector<std::string> texts;
    // Called on the main thread while the worker that posted text waits.
    std::function<void(const std::string&)> onText;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || !form_.Bitmap()) return false;
        const auto row3 = Row(3), row4 = Row(4);
        // A single cell that matches no known glyph makes the whole row unreadable, so this paint
        // is skipped.
        if (!row3) return false;
        std::string text = *row3;
        if (row4 && *row4 != std::string(40, ' ')) text += "\n" + *row4;
        const bool ours = text.find("FIRMWARE") != std::string::npos ||
                          text.find("PACKAGE") != std::string::npos;
        // Repaints of an unchanged text add nothing, but a text that returns after another is
        // recorded again.
        if (ours && (texts.empty() || texts.back() != text)) {
            texts.push_back(text);
            if (onText) onText(text);
        }
        // False lets the paint go on to the widget.
        return false;
    }

private:
    static std::string Cell(const LcdBitmap& b, int column, int row) {
        std::string bits;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x) {
                // Column 1 of row 3 starts at x = 2 + 6 = 8, y = 2 + 24 = 26; a pixel takes three
                // bytes, blue first.
                const std::uint8_t* p = b.Row(2 + 8 * row + y) + (2 + 6 * column + x) * 3;
                bits += Rgb(p[2], p[1], p[0]) == b.CurrentForeColor() ? '#' : '.';
            }
        return bits;
    }
    std::optional<std::string> Row(int row) const {
        std::string text;
        for (int c = 0; c < 40; ++c) {
            const auto it = glyphs_.find(Cell(*form_.Bitmap(), c, row));
            if (it == glyphs_.end()) return std::nullopt;
            text += it->second;
        }
        return text;
    }

    TForm1& form_;
    std::map<std::string, char> glyphs_;
};

}  // namespace linamp::test
