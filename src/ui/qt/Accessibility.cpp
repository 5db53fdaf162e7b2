/*
 * Hands the display, the keypad buttons and the lamps to Qt's accessibility layer, and reports
 * changes of the display's text. Once the factory is installed, Qt calls it for an object and gets
 * the matching interface, which reads the widget anew at each query and keeps no copy.
 * DisplayAnnouncer works the other way: a change is announced at once or when its timer runs out,
 * as the throttle decides, and goes out as the difference from the text last announced.
 */
#include "ui/qt/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeyTables.h"
#include "ui/qt/keypad/KeypadParts.h"

namespace linamp {

namespace {

using namespace std::chrono_literals;

// Read only, several lines; a screen reader reviews it as it does a
// terminal's screen.
class DisplayAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DisplayAccessible(SpokenDisplay* display)
        : QAccessibleWidget(display, QAccessible::Terminal) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the text interface is a second base at its own address within the
        // object, and the void pointer returned carries no type to correct it by.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return kDisplayAccessibleName;
        if (t == QAccessible::Value) return Current();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }

    // QAccessibleTextInterface: no caret, no selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = Current();
        // A negative or too large end means the end of the text, so text(0, -1) is all of it. An
        // empty or reversed range gives an empty string.
        if (end < 0 || end > all.size()) end = static_cast<int>(all.size());
        return start < 0 || start >= end ? QString() : all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Current().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    QString Current() const {
        // The downcast holds because Factory makes this interface for a SpokenDisplay only.
        return QString::fromStdString(static_cast<const SpokenDisplay*>(widget())->SpokenText());
    }
};

class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(SpeedButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return SpokenButtonName(Button());
        // The key, "Alt+I": the action's hint, not the button's longer tip.
        if (t == QAccessible::Description) return Button().defaultAction()->toolTip();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = Button().Down();  // a latch, or a key held on the keyboard
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Any other action name is ignored, and so is a press while the button is disabled.
        if (name == pressAction() && Button().isEnabled()) Button().click();
    }

private:
    SpeedButton& Button() const { return *static_cast<SpeedButton*>(widget()); }
};

// Gives lit or dark as both description and value, so a reader that asks for just one of them
// still learns the state.
class LampAccessible : public QAccessibleWidget {
public:
    explicit LampAccessible(Lamp* lamp) : QAccessibleWidget(lamp, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto& lamp = *static_cast<const Lamp*>(widget());
        if (t == QAccessible::Name) return QString::fromStdString(LampSpokenName(lamp.Which()));
        if (t == QAccessible::Description || t == QAccessible::Value)
            return LampSpokenState(lamp.Lit());
        return QAccessibleWidget::text(t);
    }
};

// Goes by the object's real type and ignores the class name passed in. Qt owns the interface
// returned; null leaves the object to Qt's other factories.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    // Asked for every class of an object's chain: answered at the first.
    if (auto* display = dynamic_cast<SpokenDisplay*>(object)) return new DisplayAccessible(display);
    if (auto* button = dynamic_cast<SpeedButton*>(object)) return new ButtonAccessible(button);
    if (auto* lamp = dynamic_cast<Lamp*>(object)) return new LampAccessible(lamp);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    // The static's initialiser runs on the first call only, so calling again is harmless.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

QString SpokenButtonName(const SpeedButton& button) {
    return QString::fromStdString(SpokenName(button.Key()));
}

// Lets one announcement through per 250 ms. When the timer fires the throttle is asked again, and
// if the time is not up yet the timer is set for what remains. The timer is a member, so its
// connection ends with this object.
DisplayAnnouncer::DisplayAnnouncer(SpokenDisplay& display) : display_(display), throttle_(250ms) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (throttle_.Expired(ChangeThrottle::Clock::now()))
            Announce();
        else
            Arm();
    });
}

void DisplayAnnouncer::Changed() {
    if (throttle_.Changed(ChangeThrottle::Clock::now()))
        Announce();
    else
        Arm();
}

void DisplayAnnouncer::Arm() {
    const auto due = throttle_.Due();
    // A timer already running covers this change too, since Announce reads the text only when it
    // runs.
    if (!due || timer_.isActive()) return;
    // Rounded up, because 0.4 ms cut to 0 would fire before the time is due. A due time already
    // past gives a negative wait, raised to 0 below.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*due - ChangeThrottle::Clock::now());
    timer_.start(std::max(wait, 0ms));
}

void DisplayAnnouncer::Announce() {
    // Nobody listening: no text is made, and the next listener hears it all.
    if (!QAccessible::isActive()) {
        // Forgetting the old text makes the next announcement send the whole display, not a
        // difference from something a new listener never heard.
        known_ = false;
        return;
    }
    const QString now = QString::fromStdString(display_.SpokenText());
    if (known_ && now == announced_) return;
    qsizetype head = 0, tail = 0;
    if (known_) {
        const qsizetype shorter = std::min(now.size(), announced_.size());
        while (head < shorter && now[head] == announced_[head]) ++head;
        // Stopping at shorter - head keeps the common start and end from overlapping: "11" to
        // "111" has head 2 and tail 0, so one "1" is inserted. From "-20 dBm" to "-25 dBm", head
        // is 2 and tail 4, and "0" is replaced by "5".
        while (tail < shorter - head &&
               now[now.size() - 1 - tail] == announced_[announced_.size() - 1 - tail])
            ++tail;
    }
    // With nothing known, head and tail are 0 and the whole text goes out as inserted.
    const QString removed =
        known_ ? announced_.mid(head, announced_.size() - head - tail) : QString();
    QAccessibleTextUpdateEvent update(&display_, static_cast<int>(head), removed,
                                      now.mid(head, now.size() - head - tail));
    QAccessible::updateAccessibility(&update);
    announced_ = now;
    known_ = true;
}

}  // namespace linamp
