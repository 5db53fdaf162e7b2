#pragma once
// Front-panel command codes and the code choice of the modified keys.

#include <cstdint>
#include <optional>

namespace linamp {

using PanelCommand = std::uint8_t;

namespace cmd {
inline constexpr PanelCommand Input = 1, BandMinus = 2, BandPlus = 3, Ant = 4, LMinus = 5,
                              LPlus = 6, CMinus = 7, CPlus = 8, Tune = 9, Off = 10, Power = 11,
                              Display = 12, Operate = 13, Cat = 14, LeftArrow = 15,
                              RightArrow = 16, Set = 17;
inline constexpr PanelCommand TuneOperate = 18, InputDisplay = 19, CPlusDisplay = 21,
                              CMinusPower = 24, CPlusPower = 25, CMinusCat = 26, CPlusCat = 27,
                              LMinusPower = 28, LPlusPower = 29, LMinusCat = 30, LPlusCat = 31;
inline constexpr PanelCommand UpdateRequested = 100, NormalOperation = 101, TransferStart = 102,
                              TransferClose = 103, Query = 128, Identify = 129, BlocksEnd = 207;
}  // namespace cmd

// The eighteen front-panel keys, in the order the key actions are switched.
enum class FrontKey {
    Input, Ant, LMinus, LPlus, BandMinus, BandPlus, CMinus, CPlus, Tune,
    Set, LeftArrow, RightArrow, Display, Power, Operate, Cat, Off, On
};
inline constexpr int kFrontKeyCount = 18;

// The latched modifier of the full keypad (at most one at a time).
enum class ModifierLatch { None, Display, Power, Cat, Operate };

struct KeyCommand {
    PanelCommand code;
    bool releasesLatch;  // the key used up a DISPLAY or OPERATE latch
};

// The code a key sends under a latch. ON sends no frame (it pulses the lines).
std::optional<KeyCommand> ChooseKeyCommand(FrontKey key, ModifierLatch latch);

}  // namespace linamp
