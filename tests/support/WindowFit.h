#pragma once
// Whether a window shows its title and every text of its controls whole in
// this platform's fonts, and is no narrower than it was drawn.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QWidget>

namespace linamp::test {

inline void ExpectTitleAndTextsFit(QWidget& window, int drawnWidth) {
    if (window.layout()) window.layout()->activate();
    const std::string name = window.objectName().toStdString();
    EXPECT_GE(window.width(), drawnWidth) << name;
    // The title in the title font, and at least a close box beside it.
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    EXPECT_GE(window.width(), title.horizontalAdvance(window.windowTitle()) +
                                  window.style()->pixelMetric(QStyle::PM_TitleBarHeight))
        << name;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
        text.remove(u'&');
        if (text.trimmed().isEmpty()) continue;
        const std::string what = name + ": \"" + text.toStdString() + "\"";
        int room = w->contentsRect().width();
        if (qobject_cast<const QCheckBox*>(w))
            room -= w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text), room) << what;
        EXPECT_TRUE(window.rect().contains(QRect(w->mapTo(&window, QPoint()), w->size()))) << what;
    }
}

}  // namespace linamp::test
