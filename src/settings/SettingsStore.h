#pragma once
// What the terminal keeps between runs: read once while the main window is
// created, written once when it closes.

#include <optional>
#include <string>

#include "core/engine/ProgramProfile.h"
#include "display/Presets.h"
#include "firmware/PackageKey.h"
#include "settings/SettingsBackend.h"

namespace linamp {

// The main window's in-memory values.
struct SettingsValues {
    std::string ftdiIdString;                            // USB only
    bool ftdiIdEnable = false;                           // USB only
    int top = 0, left = 0, height = 0, width = 0;        // main window
    int keyTop = 0, keyLeft = 0;                         // KeyTop, KeyLeft
    bool keypadChecked = false, jkeypadChecked = false;  // actKeypad / actJKeypad
    PresetSizes presets = kDefaultPresetSizes;
    int currentPreset = 1;
    int comId = 0;  // 232 only
    // 232 only: what un-scrambles a package's magic (read on their own, see Load).
    int packageKeyDefault = kDefaultPackageKey;
    int packageKeyConstant = kPackageKeyConstant;
};

struct KeypadPlace {
    int top, left;
};

// Built-in values brought in when the stored set can't be read.
inline constexpr int kBuiltInKeyTop = 280;
inline constexpr int kBuiltInKeyLeft = 0;
inline constexpr int kBuiltInCurrentPreset = 3;
inline constexpr std::size_t kMaxFtdiIdLength = 31;

class SettingsStore {
public:
    SettingsStore(const ProgramProfile& profile, SettingsBackend& backend);

    // Reads the stored set into v. The first value that is missing or
    // mistyped ends the reading and brings in the built-in values over what
    // was read so far. The package key values (Linamp_232) stand apart: each
    // is read first and on its own, and one that is missing, mistyped or
    // outside 0..255 is its built-in value. Never throws.
    void Load(SettingsValues& v);

    // fullKeypad / basicKeypad: the keypad windows' places, given only for a
    // window that is visible; with neither, the stored keypad place is kept,
    // or v's written when none is stored, so the set is always complete.
    // Returns false with a message if the storage could not be written.
    bool Save(const SettingsValues& v, std::optional<KeypadPlace> fullKeypad,
              std::optional<KeypadPlace> basicKeypad, std::string* error);

private:
    bool ReadStored(SettingsValues& v);
    void ReadPackageKeys(SettingsValues& v);
    void ApplyBuiltIns(SettingsValues& v) const;
    bool HasStoredKeypadPlace();
    bool HasUsbId() const { return profile_.link == LinkKind::Usb; }
    bool HasComId() const { return profile_.link == LinkKind::Serial; }

    const ProgramProfile& profile_;
    SettingsBackend& backend_;
};

}  // namespace linamp
