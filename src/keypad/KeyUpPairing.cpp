#include "keypad/KeyUpPairing.h"

#include <algorithm>

#include "keypad/KeyTables.h"

namespace linamp {

std::vector<KeyUpValue> KeyUpPairing::Pressed(const KeyEventValue& press) {
    std::vector<KeyUpValue> out;
    if (pending_ && pending_->key == press.key && pending_->time == press.time) {
        // The key stays in held_, so the physical release that ends the repetition still gets
        // through.
        pending_.reset();  // an auto-repeat pair
        return out;
    }
    Flush(out);
    // Each key is held at most once, so a single erase in Emit removes it.
    if (press.key != vk::None && std::find(held_.begin(), held_.end(), press.key) == held_.end())
        held_.push_back(press.key);
    return out;
}

std::vector<KeyUpValue> KeyUpPairing::Released(const KeyEventValue& release) {
    std::vector<KeyUpValue> out;
    if (release.autoRepeat) return out;
    Flush(out);
    if (release.time == 0)
        Emit(release.key, release.ctrl, out);
    else
        pending_ = release;
    return out;
}

std::vector<KeyUpValue> KeyUpPairing::WaitOver() {
    std::vector<KeyUpValue> out;
    Flush(out);
    return out;
}

std::vector<KeyUpValue> KeyUpPairing::Forget() {
    std::vector<KeyUpValue> out;
    Flush(out);
    for (const int key : held_) out.push_back({key, false, false});
    held_.clear();
    return out;
}

void KeyUpPairing::Flush(std::vector<KeyUpValue>& out) {
    if (!pending_) return;
    const KeyEventValue release = *pending_;
    pending_.reset();
    Emit(release.key, release.ctrl, out);
}

void KeyUpPairing::Emit(int key, bool ctrl, std::vector<KeyUpValue>& out) {
    const auto it = std::find(held_.begin(), held_.end(), key);
    if (it == held_.end()) return;
    held_.erase(it);
    out.push_back({key, ctrl});
}

}  // namespace linamp
