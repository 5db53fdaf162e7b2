#pragma once
// Which key releases are physical ones. A key-down that a shortcut takes
// never reaches the window, while its key-up does: alone it is no key of its
// own (Ctrl+F must not act as F). X11 auto-repeat sends a release and a press
// with the same time stamp before each repetition, and the toolkit marks such
// pairs only when the press has already arrived. So a release that is not
// marked waits a moment for its press (the front end's timer, while
// Waiting()); a press of another key, or any other release, first lets the
// waiting one through, keeping the order. Events without a time stamp
// (synthesised) are let through at once.

#include <cstdint>
#include <optional>
#include <vector>

namespace linamp {

// A key event as the platform reported it.
struct KeyEventValue {
    int key;             // virtual key (KeyTables.h); vk::None for keys of no interest
    bool ctrl;           // Ctrl held
    std::uint64_t time;  // the platform's time stamp; 0 when synthesised
    bool autoRepeat;     // marked as a repetition by the toolkit
};

// A physical release, to act on.
struct KeyUpValue {
    int key;
    bool ctrl;
    // False for a key let go in another window: it ends the key's press, and
    // runs nothing (no OFF question, no latch toggled).
    bool seen = true;
    bool operator==(const KeyUpValue&) const = default;
};

class KeyUpPairing {
public:
    // Each returns the releases to act on now, in order.
    std::vector<KeyUpValue> Pressed(const KeyEventValue& press);
    std::vector<KeyUpValue> Released(const KeyEventValue& release);
    // The wait for a pairing press is over.
    std::vector<KeyUpValue> WaitOver();
    // The window lost the keyboard: the keys held now are let go elsewhere.
    // Each ends as an unseen release without Ctrl, as if Ctrl had gone
    // first: its shown press ends, and with it the latch it showed.
    std::vector<KeyUpValue> Forget();

    // A release waits for the press that may pair with it.
    bool Waiting() const { return pending_.has_value(); }

private:
    void Flush(std::vector<KeyUpValue>& out);
    void Emit(int key, bool ctrl, std::vector<KeyUpValue>& out);

    std::optional<KeyEventValue> pending_;
    std::vector<int> held_;  // keys whose key-down came through Pressed
};

}  // namespace linamp
