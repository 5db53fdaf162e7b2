/*
 * Holds the fixed texts of the front keys in one constant table and derives the spoken names from
 * it. TextOf finds a row by the key's numeric value, and SpokenName builds on TextOf and on the
 * wheel pairs of the key tables.
 */
#include "keypad/KeyActionTexts.h"

#include "keypad/KeyTables.h"

namespace linamp {

namespace {

// Row order is a rule: TextOf uses the FrontKey value as the index and never compares the key
// field, so a row out of place would give a button another key's texts.
constexpr KeyActionText kTexts[kFrontKeyCount] = {
    {FrontKey::Input, "actInput", "&INPUT", "Alt+I", "LeftGroup"},
    {FrontKey::Ant, "actAnt", "&ANT", "Alt+A", "LeftGroup"},
    {FrontKey::LMinus, "actLMinus", "L      ", "Ctrl+L", "LeftGroup"},
    {FrontKey::LPlus, "actLPlus", "      &L", "Alt+L", "LeftGroup"},
    {FrontKey::BandMinus, "actBandMinus", "BAND", "Ctrl+B", "LeftGroup"},
    {FrontKey::BandPlus, "actBandPlus", "&BAND", "Alt+B", "LeftGroup"},
    {FrontKey::CMinus, "actCMinus", "C      ", "Ctrl+C", "LeftGroup"},
    {FrontKey::CPlus, "actCPlus", "      &C", "Alt+C", "LeftGroup"},
    {FrontKey::Tune, "actTune", "T&UNE", "Alt+U", "LeftGroup"},
    {FrontKey::Set, "actSet", "&SET", "Alt+S", "RightGroup"},
    {FrontKey::LeftArrow, "actLeftArrow", "&-    ", "Alt+-", "RightGroup"},
    {FrontKey::RightArrow, "actRightArrow", "    &+", "Alt++", "RightGroup"},
    {FrontKey::Display, "actDisplay", "&DISPLAY", "Alt+D", "RightGroup"},
    {FrontKey::Power, "actPower", "&POWER", "Alt+P", "RightGroup"},
    {FrontKey::Operate, "actOperate", "&OPERATE", "Alt+O", "RightGroup"},
    {FrontKey::Cat, "actCAT", "CA&T", "Alt+T", "RightGroup"},
    {FrontKey::Off, "actOff", "O&FF", "Alt+F", "RightGroup"},
    {FrontKey::On, "actOn", "O&N", "Alt+N", "RightGroup"},
};

}  // namespace

std::span<const KeyActionText> KeyActionTexts() {
    return kTexts;
}

const KeyActionText& TextOf(FrontKey key) {
    return kTexts[static_cast<int>(key)];
}

std::string SpokenName(FrontKey key) {
    std::string name;
    for (const char* c = TextOf(key).caption; *c; ++c) {
        // A doubled '&' stands for one literal '&' and is kept. Looking at c[1] stays inside the
        // string, since *c is not its terminator.
        if (*c == '&' && c[1] == '&') {
            name += *++c;
        } else if (*c != '&' && *c != ' ') {
            name += *c;
        }
    }
    // BandPlus: "&BAND" becomes "BAND", and as it is not the minus key of its pair the result is
    // "BAND+". Tune has no pair and stays "TUNE".
    const WheelPair pair = PairOf(key);
    // The arrow keys' captions are their signs already.
    if (pair != WheelPair::None && pair != WheelPair::Arrows)
        name += KeysOf(pair).minus == key ? '-' : '+';
    return name;
}

}  // namespace linamp
