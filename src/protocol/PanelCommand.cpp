/*
 * Maps a front-panel key and the latched modifier to the command code to send. The function keeps
 * no state: it only reports through releasesLatch that a latch was used up, and leaves clearing it
 * to the caller. A latch that has no special code for the key is ignored, and the key's plain code
 * is returned.
 */
#include "protocol/PanelCommand.h"

namespace linamp {

std::optional<KeyCommand> ChooseKeyCommand(FrontKey key, ModifierLatch latch) {
    using L = ModifierLatch;
    // For codes that leave the latch standing. This includes the POWER and CAT variants, so CPlus
    // under Power gives 25 each time until the latch changes.
    auto plain = [](PanelCommand c) { return KeyCommand{c, false}; };
    switch (key) {
        case FrontKey::Input:
            if (latch == L::Display) return KeyCommand{cmd::InputDisplay, true};
            return plain(cmd::Input);
        case FrontKey::CPlus:
            if (latch == L::Display) return KeyCommand{cmd::CPlusDisplay, true};
            if (latch == L::Power) return plain(cmd::CPlusPower);
            if (latch == L::Cat) return plain(cmd::CPlusCat);
            return plain(cmd::CPlus);
        case FrontKey::CMinus:
            // Unlike CPlus, this key has no DISPLAY variant: under that latch it sends plain code
            // 7 and the latch is not released.
            if (latch == L::Power) return plain(cmd::CMinusPower);
            if (latch == L::Cat) return plain(cmd::CMinusCat);
            return plain(cmd::CMinus);
        case FrontKey::LMinus:
            if (latch == L::Power) return plain(cmd::LMinusPower);
            if (latch == L::Cat) return plain(cmd::LMinusCat);
            return plain(cmd::LMinus);
        case FrontKey::LPlus:
            if (latch == L::Power) return plain(cmd::LPlusPower);
            if (latch == L::Cat) return plain(cmd::LPlusCat);
            return plain(cmd::LPlus);
        case FrontKey::Tune:
            // Gives 18 instead of 9 and reports the OPERATE latch as used up.
            if (latch == L::Operate) return KeyCommand{cmd::TuneOperate, true};
            return plain(cmd::Tune);
        case FrontKey::Ant: return plain(cmd::Ant);
        case FrontKey::BandMinus: return plain(cmd::BandMinus);
        case FrontKey::BandPlus: return plain(cmd::BandPlus);
        case FrontKey::Set: return plain(cmd::Set);
        case FrontKey::LeftArrow: return plain(cmd::LeftArrow);
        case FrontKey::RightArrow: return plain(cmd::RightArrow);
        case FrontKey::Display: return plain(cmd::Display);
        case FrontKey::Power: return plain(cmd::Power);
        case FrontKey::Operate: return plain(cmd::Operate);
        case FrontKey::Cat: return plain(cmd::Cat);
        case FrontKey::Off: return plain(cmd::Off);
        case FrontKey::On: return std::nullopt;
    }
    // Reached only by a value outside the enumerators, since every named key returns above.
    return std::nullopt;
}

}  // namespace linamp
