#include "settings/SettingsStore.h"

#include <algorithm>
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
constexpr std::string_view kWebEnabled = "WebEnabled";
constexpr std::string_view kWebAddress = "WebAddress";
constexpr std::string_view kWebPort = "WebPort";
// Written with every set whose presets count the window manager's frame.
// Windows sets always did; a Linux file without it holds own sizes.
constexpr std::string_view kPresetsFramed = "PresetSizesFramed";
// Written with every set whose sizes are pixels at 100 % (96 DPI). A Linux
// toolkit always scaled them; a Windows set without it holds screen pixels.
constexpr std::string_view kPresetsScaled = "PresetSizesScaled";
#ifdef _WIN32
constexpr bool kUnframedSetsStored = false;
constexpr bool kUnscaledSetsStored = true;
#else
constexpr bool kUnframedSetsStored = true;
constexpr bool kUnscaledSetsStored = false;
#endif

std::string PresetName(int index, std::string_view what) {
    return "ApplicationPreset" + std::to_string(index + 1) + std::string(what);
}

}  // namespace

bool PresetSideInRange(int value, int least, int builtIn) {
    return value == builtIn || (value >= least && value <= kMaxPresetSide);
}

SettingsStore::SettingsStore(const ProgramProfile& profile, SettingsBackend& backend)
    : profile_(profile), backend_(backend) {}

void SettingsStore::Load(SettingsValues& v) {
    bool dropped = HasComId() && ReadPackageKeys(v);
    bool complete = false;
    try {
        complete = ReadStored(v, dropped);
    } catch (...) {
        // A storage that can't answer is a stored set that can't be read.
    }
    // One mistyped size must not cost the operator the port as well.
    if (HasComId() && !ReadComId(v, dropped)) complete = false;
    if (ReadWebValues(v)) dropped = true;
    if (!complete) {
        ApplyBuiltIns(v);
        // Whatever of these was stored is replaced or was never read. A
        // first start, with nothing stored, loses nothing.
        std::vector<std::string> lost{
            std::string(kTop),           std::string(kLeft),           std::string(kHeight),
            std::string(kWidth),         std::string(kKeypadTop),      std::string(kKeypadLeft),
            std::string(kKeypadVisible), std::string(kJKeypadVisible), std::string(kPresetItem)};
        for (int i = 0; i < kPresetCount; ++i) {
            lost.push_back(PresetName(i, "Height"));
            lost.push_back(PresetName(i, "Width"));
        }
        if (HasAnyOf(lost)) dropped = true;
    }
    v.keyPlaceBuiltIn = !complete;
    v.presetsUnframed = complete && kUnframedSetsStored && !HasAnyOf({std::string(kPresetsFramed)});
    v.presetsUnscaled = complete && kUnscaledSetsStored && !HasAnyOf({std::string(kPresetsScaled)});
    if (dropped) backend_.KeepBackup();
}

bool SettingsStore::HasAnyOf(const std::vector<std::string>& names) {
    try {
        return std::any_of(names.begin(), names.end(),
                           [this](const std::string& name) { return backend_.Has(name); });
    } catch (...) {
        return true;  // can't tell: keeping a copy costs nothing
    }
}

bool SettingsStore::ReadComId(SettingsValues& v, bool& dropped) {
    std::optional<std::int32_t> comId;
    bool stored = false;
    try {
        comId = backend_.ReadInt(kComId);
        stored = comId || backend_.Has(kComId);
    } catch (...) {
    }
    if (comId && *comId >= 0 && *comId <= kMaxComId) {
        v.comId = *comId;
        return true;
    }
    v.comId = 0;
    if (stored) dropped = true;
    return false;
}

bool SettingsStore::ReadStored(SettingsValues& v, bool& dropped) {
    if (HasUsbId()) {
        const auto stored = backend_.ReadString(kFtdiIdString);
        if (!stored && backend_.Has(kFtdiIdString)) dropped = true;
        v.ftdiIdString = stored.value_or(std::string());
        // The driver takes at most 31 characters; a longer stored one can't be a serial.
        if (v.ftdiIdString.size() > kMaxFtdiIdLength) {
            dropped = true;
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

    // A side out of range is mistyped: a negative height once gave a
    // squashed window, and the squashed size was saved back.
    for (int i = 0; i < kPresetCount; ++i) {
        const PresetSize& builtIn = kDefaultPresetSizes[i];
        const auto height = backend_.ReadInt(PresetName(i, "Height"));
        if (!height || !PresetSideInRange(*height, kMinWindowHeight, builtIn.height)) return false;
        v.presets[i].height = *height;
        const auto width = backend_.ReadInt(PresetName(i, "Width"));
        if (!width || !PresetSideInRange(*width, kMinWindowWidth, builtIn.width)) return false;
        v.presets[i].width = *width;
    }

    const auto item = backend_.ReadInt(kPresetItem);
    if (!item) return false;
    if (*item >= 1 && *item <= kPresetCount) {
        v.currentPreset = *item;
    } else {
        v.currentPreset = profile_.fallbackPresetItem;
        dropped = true;
    }
    return true;
}

bool SettingsStore::ReadPackageKeys(SettingsValues& v) {
    // Files written before these values existed lack them: that must not
    // cost the operator the rest of the stored set.
    bool dropped = false;
    auto read = [this, &dropped](std::string_view name, int builtIn) {
        try {
            const auto value = backend_.ReadInt(name);
            if (value && *value >= 0 && *value <= 255) return static_cast<int>(*value);
            if (value || backend_.Has(name)) dropped = true;
        } catch (...) {
        }
        return builtIn;
    };
    v.packageKeyDefault = read(kPackageKeyDefaultName, kDefaultPackageKey);
    v.packageKeyConstant = read(kPackageKeyConstantName, kPackageKeyConstant);
    return dropped;
}

bool SettingsStore::ReadWebValues(SettingsValues& v) {
    // Files from before the web view lack these; each stands on its own, so
    // a damaged one costs neither the rest of the set nor the other two.
    bool dropped = false;
    auto read = [this, &dropped](auto readValue, std::string_view name, auto usable, auto& into,
                                 auto builtIn) {
        try {
            const auto value = readValue(name);
            if (value && usable(*value)) {
                into = *value;
                return;
            }
            if (value || backend_.Has(name)) dropped = true;
        } catch (...) {
        }
        into = builtIn;
    };
    read([this](std::string_view n) { return backend_.ReadFlag(n); }, kWebEnabled,
         [](bool) { return true; }, v.webEnabled, false);
    read([this](std::string_view n) { return backend_.ReadString(n); }, kWebAddress,
         [](const std::string& a) { return IsListenAddress(a); }, v.webAddress,
         std::string(kDefaultWebAddress));
    read([this](std::string_view n) { return backend_.ReadInt(n); }, kWebPort,
         [](std::int32_t p) { return p >= 0 && p <= kMaxWebPort; }, v.webPort, kDefaultWebPort);
    return dropped;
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
}

bool SettingsStore::Save(const SettingsValues& v, std::optional<KeypadPlace> fullKeypad,
                         std::optional<KeypadPlace> basicKeypad, SettingsError* error) {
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
    if (kUnframedSetsStored && !v.presetsUnframed) backend_.WriteFlag(kPresetsFramed, true);
    if (kUnscaledSetsStored && !v.presetsUnscaled) backend_.WriteFlag(kPresetsScaled, true);
    if (HasComId()) {
        backend_.WriteInt(kComId, v.comId);
        backend_.WriteInt(kPackageKeyDefaultName, v.packageKeyDefault);
        backend_.WriteInt(kPackageKeyConstantName, v.packageKeyConstant);
    }
    backend_.WriteFlag(kWebEnabled, v.webEnabled);
    backend_.WriteString(kWebAddress, v.webAddress);
    backend_.WriteInt(kWebPort, v.webPort);
    return backend_.Commit(error);
}

}  // namespace linamp
