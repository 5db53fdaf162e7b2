/*
 * Puts a text into a label of fixed size, cutting its middle if needed. One line is cut straight
 * to the width; for a wrapping label the widest cut that fits is found by bisection.
 */
#include "ui/qt/widgets/FittedText.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <limits>

namespace linamp {

void ShowFitted(QLabel& label, const QString& text) {
    const QFontMetrics fm = label.fontMetrics();
    const QRect room = label.contentsRect();
    QString shown;
    if (!label.wordWrap()) {
        shown = fm.elidedText(text, Qt::ElideMiddle, room.width());
    } else {
        // As good as no limit on height; half the maximum leaves room for sums on the rectangle.
        const QRect unbounded(0, 0, room.width(), std::numeric_limits<int>::max() / 2);
        const int flags = int(label.alignment()) | Qt::TextWordWrap;
        auto fits = [&](const QString& t) {
            const QRect need = fm.boundingRect(unbounded, flags, t);
            // Width counts too: a long path with no place to break can stick out sideways.
            return need.height() <= room.height() && need.width() <= room.width();
        };
        shown = text;
        if (!fits(text)) {
            // The longest middle cut that still fits the label's lines.
            int low = 0, high = room.width() * (room.height() / std::max(1, fm.lineSpacing()));
            // Kept if no width tried below fits.
            shown = fm.elidedText(text, Qt::ElideMiddle, 0);
            while (low < high) {
                // Rounded up so that low = mid makes progress: with low 4 and high 5, rounding
                // down would try 4 for ever.
                const int mid = (low + high + 1) / 2;
                const QString cut = fm.elidedText(text, Qt::ElideMiddle, mid);
                if (fits(cut)) {
                    shown = cut;
                    low = mid;
                } else {
                    high = mid - 1;
                }
            }
        }
    }
    label.setText(shown);
    label.setToolTip(text);
}

}  // namespace linamp
