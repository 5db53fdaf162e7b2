#include "settings/SettingsStore.h"

#include <array>
#include <string_view>

namespace linamp {
namespace {

constexpr std::string_view kFtdiIdString = "FTDI_ID_String";
constexpr std::string_view kFtdiIdStringEnable = "FTDI_ID_StringEnable";
constexpr std::string_view kTop = "ApplicationTop";
constexpr std::string_view kLeft = "ApplicationLeft";
constexpr std::string_view kHeight = "ApplicationHeight";
constexpr std::string_view kWidth = "ApplicationWidth";
constexpr std::string_view kKeypadTop = "ApplicationKeypadTop";
constexpr std::string_view kKeypadLeft = "ApplicationKeypadLeft";
constexpr std::string_view kKeypadVisible = "ApplicationKeypadVisible";
constexpr std::string_view kJKeypadVisible = "ApplicationJKeypadVisible";
constexpr std::string_view kPresetItem = "ApplicationPresetItem";
constexpr std::string_view kComId = "COM_ID";
constexpr std::string_view kPackageKeyDefaultName = "PackageKeyDefault";
constexpr std::string_view kPackageKeyConstantName = "PackageKeyConstant";

std::string PresetName(int index, std::string_view what) {
    return "ApplicationPreset" + std::to_string(index + 1) + std::string(what);
}

}  // namespace

SettingsStore::SettingsStore(const ProgramProfile& profile, SettingsBackend& backend)
    : profile_(profile), backend_(backend) {}

void SettingsStore::Load(SettingsValues& v) {
    if (HasComId()) ReadPackageKeys(v);
    bool complete = false;
    try {
        complete = ReadStored(v);
    } catch (...) {
        // A storage that can't answer is a stored set that can't be read.
    }
    if (!complete) ApplyBuiltIns(v);
}

bool SettingsStore::ReadStored(SettingsValues& v) {
    if (HasUsbId()) {
        v.ftdiIdString = backend_.ReadString(kFtdiIdString).value_or(std::string());
        // The driver takes at most 31 characters; a longer stored one can't be a serial.
        if (v.ftdiIdString.size() > kMaxFtdiIdLength) {
            // Cut at a character boundary: half a UTF-8 sequence would read
            // back as another string after the next save.
            std::size_t cut = kMaxFtdiIdLength;
            while (cut > 0 && (static_cast<unsigned char>(v.ftdiIdString[cut]) & 0xC0) == 0x80)
                --cut;
            v.ftdiIdString.resize(cut);
        }
        if (v.ftdiIdString.empty()) {
            v.ftdiIdEnable = false;
        } else {
            const auto enable = backend_.ReadFlag(kFtdiIdStringEnable);
            if (!enable) return false;
            v.ftdiIdEnable = *enable;
        }
    }

    // The window and keypad values count only as a whole.
    std::array<std::int32_t, 6> place{};
    constexpr std::array<std::string_view, 6> kPlaceNames{kTop,   kLeft,      kHeight,
                                                          kWidth, kKeypadTop, kKeypadLeft};
    for (std::size_t i = 0; i < place.size(); ++i) {
        const auto value = backend_.ReadInt(kPlaceNames[i]);
        if (!value) return false;
        place[i] = *value;
    }
    const auto keypadVisible = backend_.ReadFlag(kKeypadVisible);
    if (!keypadVisible) return false;
    const auto jkeypadVisible = backend_.ReadFlag(kJKeypadVisible);
    if (!jkeypadVisible) return false;
    v.top = place[0];
    v.left = place[1];
    v.height = place[2];
    v.width = place[3];
    v.keyTop = place[4];
    v.keyLeft = place[5];
    v.keypadChecked = *keypadVisible;
    v.jkeypadChecked = *jkeypadVisible;

    for (int i = 0; i < kPresetCount; ++i) {
        const auto height = backend_.ReadInt(PresetName(i, "Height"));
        if (!height) return false;
        v.presets[i].height = *height;
        const auto width = backend_.ReadInt(PresetName(i, "Width"));
        if (!width) return false;
        v.presets[i].width = *width;
    }

    const auto item = backend_.ReadInt(kPresetItem);
    if (!item) return false;
    v.currentPreset = (*item >= 1 && *item <= kPresetCount) ? *item : profile_.fallbackPresetItem;

    if (HasComId()) {
        const auto comId = backend_.ReadInt(kComId);
        if (!comId) return false;
        v.comId = *comId;
    }
    return true;
}

void SettingsStore::ReadPackageKeys(SettingsValues& v) {
    // Files written before these values existed lack them: that must not
    // cost the operator the rest of the stored set.
    auto read = [this](std::string_view name, int builtIn) {
        try {
            const auto value = backend_.ReadInt(name);
            if (value && *value >= 0 && *value <= 255) return static_cast<int>(*value);
        } catch (...) {
        }
        return builtIn;
    };
    v.packageKeyDefault = read(kPackageKeyDefaultName, kDefaultPackageKey);
    v.packageKeyConstant = read(kPackageKeyConstantName, kPackageKeyConstant);
}

bool SettingsStore::HasStoredKeypadPlace() {
    try {
        return backend_.ReadInt(kKeypadTop) && backend_.ReadInt(kKeypadLeft);
    } catch (...) {
        return false;
    }
}

void SettingsStore::ApplyBuiltIns(SettingsValues& v) const {
    v.presets = kDefaultPresetSizes;
    v.keyTop = kBuiltInKeyTop;
    v.keyLeft = kBuiltInKeyLeft;
    v.keypadChecked = true;
    v.top = 0;
    v.left = 0;
    v.currentPreset = kBuiltInCurrentPreset;
    if (HasComId()) v.comId = 0;
}

bool SettingsStore::Save(const SettingsValues& v, std::optional<KeypadPlace> fullKeypad,
                         std::optional<KeypadPlace> basicKeypad, std::string* error) {
    if (HasUsbId()) {
        backend_.WriteString(kFtdiIdString, v.ftdiIdString);
        backend_.WriteFlag(kFtdiIdStringEnable, v.ftdiIdEnable);
    }
    backend_.WriteInt(kTop, v.top);
    backend_.WriteInt(kLeft, v.left);
    backend_.WriteInt(kHeight, v.height);
    backend_.WriteInt(kWidth, v.width);
    // Both visible: the basic keypad is written last and wins.
    for (const auto& keypad : {fullKeypad, basicKeypad}) {
        if (!keypad) continue;
        backend_.WriteInt(kKeypadTop, keypad->top);
        backend_.WriteInt(kKeypadLeft, keypad->left);
    }
    // With neither shown the stored place is kept; with none stored (a first
    // run) the set would lack it, and the next Load would stop there and lose
    // the values after it, the COM port among them.
    if (!fullKeypad && !basicKeypad && !HasStoredKeypadPlace()) {
        backend_.WriteInt(kKeypadTop, v.keyTop);
        backend_.WriteInt(kKeypadLeft, v.keyLeft);
    }
    backend_.WriteFlag(kKeypadVisible, v.keypadChecked);
    backend_.WriteFlag(kJKeypadVisible, v.jkeypadChecked);
    for (int i = 0; i < kPresetCount; ++i) {
        backend_.WriteInt(PresetName(i, "Height"), v.presets[i].height);
        backend_.WriteInt(PresetName(i, "Width"), v.presets[i].width);
    }
    backend_.WriteInt(kPresetItem, v.currentPreset);
    if (HasComId()) {
        backend_.WriteInt(kComId, v.comId);
        backend_.WriteInt(kPackageKeyDefaultName, v.packageKeyDefault);
        backend_.WriteInt(kPackageKeyConstantName, v.packageKeyConstant);
    }
    return backend_.Commit(error);
}

}  // namespace linamp
