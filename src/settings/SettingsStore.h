#pragma once
// What the terminal keeps between runs: read once while the main window is
// created, written once when it closes.

#include <optional>
#include <string>
#include <vector>

#include "profile/ProgramProfile.h"
#include "display/Presets.h"
#include "firmware/PackageKey.h"
#include "settings/SettingsBackend.h"
#include "settings/WebAddress.h"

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
    int comId = 0;  // 232 only, 0..kMaxComId
    // 232 only: what un-scrambles a package's magic (read on their own, see Load).
    int packageKeyDefault = kDefaultPackageKey;
    int packageKeyConstant = kPackageKeyConstant;
    // The keypad place is the built-in one, not a stored one: the window
    // puts the keypads below itself once its frame is known.
    bool keyPlaceBuiltIn = false;
    // The presets as stored are the window's own sizes, without the window
    // manager's frame, as Linux versions before the frame counted stored
    // them: the window adds the frame it measures once, so each keeps the
    // size it had (session/PresetPlacement.h).
    bool presetsUnframed = false;
    // The sizes as stored are pixels of the screen they were kept on, as
    // Windows versions before the presets were scaled with the screen's
    // density stored them: the window takes them as pixels of its first
    // screen once (session/PresetPlacement.h).
    bool presetsUnscaled = false;
    // The web view: served while enabled, on this address and port (0: any
    // free port). Off, and on this computer only, until the operator says.
    bool webEnabled = false;
    std::string webAddress = kDefaultWebAddress;
    int webPort = kDefaultWebPort;
};

struct KeypadPlace {
    int top, left;
};

// Built-in values brought in when the stored set can't be read.
inline constexpr int kBuiltInKeyTop = 280;
inline constexpr int kBuiltInKeyLeft = 0;
inline constexpr int kBuiltInCurrentPreset = 3;
inline constexpr std::size_t kMaxFtdiIdLength = 31;
inline constexpr int kMaxComId = 256;  // as far as the COM port dialog goes
// The largest preset side: the largest window coordinate X11 and Win32 window
// messages carry (16 bits, signed), far beyond any screen or desktop of them.
inline constexpr int kMaxPresetSide = 32767;

// A stored preset side is taken from the window's least size up to
// kMaxPresetSide, or when it is the preset's built-in side (preset 1's lies
// below the least size, and an unused preset is written back as it is).
bool PresetSideInRange(int value, int least, int builtIn);

class SettingsStore {
public:
    SettingsStore(const ProgramProfile& profile, SettingsBackend& backend);

    // Reads the stored set into v. The first value that is missing or
    // mistyped ends the reading and brings in the built-in values over what
    // was read so far. The ID string (Linamp_USB) is read before anything
    // can fail; the COM port (Linamp_232) is read whatever failed before it,
    // and one outside 0..kMaxComId counts as mistyped, as does a preset side
    // out of range (PresetSideInRange). The package key values
    // (Linamp_232) stand apart: each is read first and on its own, and one
    // that is missing, mistyped or outside 0..255 is its built-in value.
    // A stored value that is not kept as it is makes the next Save
    // keep the stored set as it was (SettingsBackend::KeepBackup). Never
    // throws.
    void Load(SettingsValues& v);

    // fullKeypad / basicKeypad: the keypad windows' places, given only for a
    // window that is visible; with neither, the stored keypad place is kept,
    // or v's written when none is stored, so the set is always complete.
    // Returns false with a message if the storage could not be written.
    bool Save(const SettingsValues& v, std::optional<KeypadPlace> fullKeypad,
              std::optional<KeypadPlace> basicKeypad, SettingsError* error);

private:
    bool ReadStored(SettingsValues& v, bool& dropped);
    bool ReadComId(SettingsValues& v, bool& dropped);
    bool ReadPackageKeys(SettingsValues& v);
    bool ReadWebValues(SettingsValues& v);
    bool HasAnyOf(const std::vector<std::string>& names);
    void ApplyBuiltIns(SettingsValues& v) const;
    bool HasStoredKeypadPlace();
    bool HasUsbId() const { return profile_.link == LinkKind::Usb; }
    bool HasComId() const { return profile_.link == LinkKind::Serial; }

    const ProgramProfile& profile_;
    SettingsBackend& backend_;
};

}  // namespace linamp
