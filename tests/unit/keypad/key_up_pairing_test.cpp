// Which key releases are physical ones: auto-repeat pairs with equal time
// stamps, lone releases, key-ups without key-downs, and their order.
#include <gtest/gtest.h>

#include <string>

#include "keypad/KeyTables.h"
#include "keypad/KeyUpPairing.h"

namespace linamp {
namespace {

// A script of events: "P+@100" a press of P at 100, "P-@810" its release,
// "P~@600" a release the toolkit marked as auto-repeat, "^" before the key:
// Ctrl held, "@0" synthesised, "wait" the pairing wait over, "forget" the
// window lost the keyboard. Returns the key-ups delivered, as "P ^T", one
// let go in another window in brackets: "(D)".
std::string Play(KeyUpPairing& pairing, const std::string& script, std::string* waiting = nullptr) {
    std::string ups;
    auto add = [&](const std::vector<KeyUpValue>& got) {
        for (const KeyUpValue& up : got) {
            if (!ups.empty()) ups += ' ';
            if (!up.seen) ups += '(';
            if (up.ctrl) ups += '^';
            ups += up.key == vk::None ? '?' : char(up.key);
            if (!up.seen) ups += ')';
        }
    };
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find(' ', at);
        if (end == std::string::npos) end = script.size();
        std::string step = script.substr(at, end - at);
        at = end + 1;
        if (step == "wait") {
            add(pairing.WaitOver());
        } else if (step == "forget") {
            add(pairing.Forget());
        } else {
            const bool ctrl = step[0] == '^';
            if (ctrl) step.erase(0, 1);
            const int key = step[0] == '?' ? vk::None : step[0];
            const char kind = step[1];
            const std::uint64_t time = std::stoull(step.substr(step.find('@') + 1));
            const KeyEventValue event{key, ctrl, time, kind == '~'};
            add(kind == '+' ? pairing.Pressed(event) : pairing.Released(event));
        }
        if (waiting) *waiting += pairing.Waiting() ? 'w' : '.';
    }
    return ups;
}

TEST(KeyUpPairing, OnlyPhysicalReleasesComeThroughInOrder) {
    struct Case {
        const char* script;
        const char* ups;
    };
    const Case cases[] = {
        // X11 auto-repeat: release and press with one time stamp.
        {"^P+@100 ^P-@600 ^P+@600 ^P-@640 ^P+@640 ^P-@810", ""},
        {"^P+@100 ^P-@600 ^P+@600 ^P-@810 wait", "^P"},
        // Pairs the toolkit marked itself.
        {"L+@5 L~@40 L+@40 L~@70 L+@70 L-@90 wait", "L"},
        // A lone release waits; a press of another key lets it through first.
        {"P+@850 ^P-@900 L+@901", "^P"},
        {"P+@850 P-@900 L+@901 L-@950 wait", "P L"},
        // A release of another key too, each in its order.
        {"A+@10 B+@20 A-@30 B-@40 wait", "A B"},
        // Equal time stamps of different keys are no pair.
        {"A+@10 A-@30 B+@30", "A"},
        // The press of the same key later than the release: a new press.
        {"P+@10 P-@30 P+@31 P-@50 wait", "P P"},
        // Synthesised events: at once.
        {"T+@0 ^T-@0", "^T"},
        {"T+@0 T-@0 T-@0", "T"},
        // No key-up without its key-down: one a shortcut took, or one let
        // go while the window did not have the keyboard.
        {"^F-@0", ""},
        {"^F-@200 wait", ""},
        // A key held while the window loses the keyboard ends there, without
        // Ctrl (no latch toggles), once, in the order pressed; a release
        // still waiting for its pair is a seen one and comes first.
        {"D+@0 forget D-@0", "(D)"},
        {"^P+@10 forget ^P-@20 wait", "(P)"},
        {"O+@1 A+@2 T+@3 forget forget", "(O) (A) (T)"},
        {"T+@3 D+@5 D-@9 forget", "D (T)"},
        {"D+@5 D-@9 forget", "D"},
        // Ctrl as it was at the release: let go before the letter.
        {"^P+@10 P-@20 wait", "P"},
        // Keys of no interest are never delivered.
        {"?+@10 ?-@20 wait", ""},
    };
    for (const Case& c : cases) {
        KeyUpPairing pairing;
        EXPECT_EQ(Play(pairing, c.script), c.ups) << c.script;
    }
}

TEST(KeyUpPairing, WaitsOnlyWhileAReleaseMayStillPair) {
    struct Case {
        const char* script;
        const char* waiting;  // after each step: w waiting, . not
    };
    const Case cases[] = {
        {"P+@10 P-@20 P+@20 P-@30 wait", ".w.w."},
        {"P+@10 P~@20 P+@20", "..."},
        {"P+@0 P-@0", ".."},
        {"P+@10 P-@20 Q-@21 L+@22", ".ww."},
        {"P+@10 P-@20 forget", ".w."},
    };
    for (const Case& c : cases) {
        KeyUpPairing pairing;
        std::string waiting;
        Play(pairing, c.script, &waiting);
        EXPECT_EQ(waiting, c.waiting) << c.script;
    }
}

}  // namespace
}  // namespace linamp
