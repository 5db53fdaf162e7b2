/*
 * Checks how SettingsStore loads SettingsValues from a backend held in memory and saves them to
 * it, for a USB and a serial program profile. A load test fills the backend with CompleteSet,
 * removes or damages some names, runs Load over the values of Before() and compares the result
 * with one built from StoredValues, WithBuiltIns and WithComId. The fake backend also records the
 * names read and written and whether a backup was kept, so order and side effects are checked
 * along with the values. The numbers in CompleteSet and StoredValues describe the same set and
 * have to change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FakeSettingsBackend.h"
#include "settings/SettingsStore.h"

namespace linamp {

// googletest finds this through argument-dependent lookup when a comparison fails, so it must stay
// in the namespace of SettingsValues and outside the unnamed one below. It prints the same fields
// that operator== compares; a field added to one belongs in the other, or a mismatch would be
// reported without showing its cause.
void PrintTo(const SettingsValues& v, std::ostream* os) {
    *os << "{id \"" << v.ftdiIdString << "\" " << v.ftdiIdEnable << ", window " << v.top << ","
        << v.left << " " << v.height << "x" << v.width << ", key " << v.keyTop << "," << v.keyLeft
        << ", checked " << v.keypadChecked << v.jkeypadChecked << ", presets";
    for (const auto& p : v.presets) *os << " " << p.height << "x" << p.width;
    *os << ", current " << v.currentPreset << ", com " << v.comId << ", package key "
        << v.packageKeyDefault << "^" << v.packageKeyConstant << ", key place built-in "
        << v.keyPlaceBuiltIn << ", web " << v.webEnabled << " " << v.webAddress << ":"
        << v.webPort << "}";
}

// Lets EXPECT_EQ compare whole sets, so a value changed by mistake fails a test that is about
// another one. presetsUnframed and presetsUnscaled are left out: expected values needn't state
// them, and PresetsOfEarlierVersionsAreToldApart checks them on their own. A new field stays
// unchecked by these comparisons until it is added here.
bool operator==(const SettingsValues& a, const SettingsValues& b) {
    return a.ftdiIdString == b.ftdiIdString && a.ftdiIdEnable == b.ftdiIdEnable && a.top == b.top &&
           a.left == b.left && a.height == b.height && a.width == b.width && a.keyTop == b.keyTop &&
           a.keyLeft == b.keyLeft && a.keypadChecked == b.keypadChecked &&
           a.jkeypadChecked == b.jkeypadChecked && a.presets == b.presets &&
           a.currentPreset == b.currentPreset && a.comId == b.comId &&
           a.packageKeyDefault == b.packageKeyDefault &&
           a.packageKeyConstant == b.packageKeyConstant && a.keyPlaceBuiltIn == b.keyPlaceBuiltIn &&
           a.webEnabled == b.webEnabled && a.webAddress == b.webAddress && a.webPort == b.webPort;
}

namespace {

using Store = FakeSettingsBackend::Store;

bool IsUsb(const ProgramProfile& p) {
    return p.link == LinkKind::Usb;
}

// A complete stored set whose every value differs from the built-ins.
Store CompleteSet(const ProgramProfile& p) {
    // The web names and the presets marker are absent on purpose. Load then gives the web values
    // their built-ins without counting a failure, and takes the presets for those of an earlier
    // version.
    Store s{
        {"ApplicationTop", 11},          {"ApplicationLeft", -22},
        {"ApplicationHeight", 333},      {"ApplicationWidth", 444},
        {"ApplicationKeypadTop", 55},    {"ApplicationKeypadLeft", 66},
        {"ApplicationKeypadVisible", 0}, {"ApplicationJKeypadVisible", 1},
        {"ApplicationPresetItem", 4},
    };
    // Each side gets its own number, so swapped sides or mixed-up presets show: preset 3 is 303
    // high and 603 wide.
    for (int i = 1; i <= 5; ++i) {
        s["ApplicationPreset" + std::to_string(i) + "Height"] = 300 + i;
        s["ApplicationPreset" + std::to_string(i) + "Width"] = 600 + i;
    }
    // The two profiles store different names: the ID string and its switch belong to USB, the COM
    // port and the package key to serial. A set holding both kinds would hide a read that belongs
    // to the other profile.
    if (IsUsb(p)) {
        s["FTDI_ID_String"] = std::string("FT4XK2");
        s["FTDI_ID_StringEnable"] = 1;
    } else {
        s["COM_ID"] = 7;
        s["PackageKeyDefault"] = 0x11;
        s["PackageKeyConstant"] = 0x22;
    }
    return s;
}

// In-memory values before Load, distinct from both the stored and the built-in ones.
SettingsValues Before() {
    SettingsValues v;
    v.top = 1;
    v.left = 2;
    v.height = 3;
    v.width = 4;
    v.keyTop = 5;
    v.keyLeft = 6;
    v.keypadChecked = false;
    v.jkeypadChecked = false;
    // No case stores a 9x9 preset and it isn't a built-in size, so a preset that Load failed to
    // set stands out.
    v.presets.fill({9, 9});
    v.currentPreset = 2;
    // Tells three outcomes apart: 7 is the stored port, 0 the fallback, and 99 means that Load
    // left the port alone, as it does for USB.
    v.comId = 99;
    return v;
}

// Before() after loading CompleteSet.
SettingsValues StoredValues(const ProgramProfile& p) {
    // Starting from Before() keeps the fields a profile doesn't store at their earlier values. For
    // USB the expected comId is therefore still 99.
    SettingsValues v = Before();
    if (IsUsb(p)) {
        v.ftdiIdString = "FT4XK2";
        v.ftdiIdEnable = true;
    } else {
        v.comId = 7;
        v.packageKeyDefault = 0x11;
        v.packageKeyConstant = 0x22;
    }
    v.top = 11;
    v.left = -22;
    v.height = 333;
    v.width = 444;
    v.keyTop = 55;
    v.keyLeft = 66;
    v.keypadChecked = false;
    v.jkeypadChecked = true;
    // The array counts from 0 and the stored names from 1, so presets[2] holds
    // ApplicationPreset3Height and ApplicationPreset3Width, 303 and 603.
    for (int i = 0; i < 5; ++i) v.presets[i] = {301 + i, 601 + i};
    v.currentPreset = 4;
    return v;
}

// The COM port is read on its own, so it is left to the caller.
SettingsValues WithBuiltIns(SettingsValues v) {
    v.presets = kDefaultPresetSizes;
    v.keyTop = 280;
    v.keyLeft = 0;
    v.keyPlaceBuiltIn = true;
    v.keypadChecked = true;  // the basic keypad's check stays as read
    v.top = 0;
    v.left = 0;
    v.currentPreset = 3;
    return v;
}

// Changes nothing for USB, which has no COM port, so one expectation can serve both profiles.
SettingsValues WithComId(SettingsValues v, const ProgramProfile& p, int comId) {
    if (!IsUsb(p)) v.comId = comId;
    return v;
}

const std::vector<const ProgramProfile*> kProfiles{&UsbProfile(), &SerialProfile()};

// Read last, whatever failed before them.
const std::vector<std::string> kWebReads{"WebEnabled", "WebAddress", "WebPort"};

// Takes the web names out of a list of reads, so that its last entry is the last read of the main
// set. The list is a copy and the backend's own record stays whole.
std::vector<std::string> WithoutWebReads(std::vector<std::string> reads) {
    std::erase_if(reads, [](const std::string& name) {
        return std::find(kWebReads.begin(), kWebReads.end(), name) != kWebReads.end();
    });
    return reads;
}

// One row of the table below: the change made to a complete set and the values Load must give for
// it. The expectation is a function because it depends on the profile. backupKept follows from a
// stored value being dropped, not from built-ins being used: an empty store falls back too and
// keeps no backup.
struct LoadCase {
    const char* name;
    const ProgramProfile* profile;
    std::function<void(Store&)> edit;
    std::function<SettingsValues(const ProgramProfile&)> expected;
    bool backupKept;  // a stored value was not kept
};

TEST(SettingsStoreLoad, AppliesReadValuesAndFallsBackPerTheRules) {
    const auto& usb = UsbProfile();
    const auto& serial = SerialProfile();
    auto stored = [](const ProgramProfile& p) { return StoredValues(p); };
    // A number outside 1 to 5 costs only the item itself, and the replacement differs: 0 or 9
    // becomes 1 for USB and 3 for serial. A missing item is a failed read instead and brings all
    // of WithBuiltIns, with 3 for both.
    auto withItem = [](int item) {
        return [item](const ProgramProfile& p) {
            auto v = StoredValues(p);
            v.currentPreset = item;
            return v;
        };
    };
    auto nothingStored = [](const ProgramProfile& p) {
        return WithComId(WithBuiltIns(Before()), p, 0);
    };
    // The package key values and the COM port are read on their own, so they survive.
    auto beforeWithBuiltIns = [](const ProgramProfile& p) {
        auto v = WithComId(WithBuiltIns(Before()), p, 7);
        if (!IsUsb(p)) {
            v.packageKeyDefault = 0x11;
            v.packageKeyConstant = 0x22;
        }
        return v;
    };
    // Expected when the first eight values were read but a preset or the preset item failed. The
    // stored window size and basic keypad check hold, while the window position, keypad place and
    // presets go back to built-ins.
    auto storedWithBuiltIns = [](const ProgramProfile& p) { return WithBuiltIns(StoredValues(p)); };
    // A COM port that is missing, mistyped or out of range becomes 0, and it also sends the
    // presets and places to their built-ins although all of those could be read.
    auto storedWithBuiltInsNoCom = [](const ProgramProfile& p) {
        return WithComId(WithBuiltIns(StoredValues(p)), p, 0);
    };
    auto withComId = [](int comId) {
        return [comId](const ProgramProfile& p) { return WithComId(StoredValues(p), p, comId); };
    };
    auto erase = [](const char* name) { return [name](Store& s) { s.erase(name); }; };
    auto set = [](const char* name, FakeSettingsBackend::Value v) {
        return [name, v](Store& s) { s[name] = v; };
    };

    const std::vector<LoadCase> cases{
        {"complete set USB", &usb, {}, stored, false},
        {"complete set 232", &serial, {}, stored, false},
        {"no values USB", &usb, [](Store& s) { s.clear(); }, nothingStored, false},
        {"no values 232", &serial, [](Store& s) { s.clear(); }, nothingStored, false},
        {"only the COM port stored", &serial,
         [](Store& s) {
             // Replaces the whole set, so the port is the only name left. It is still read after
             // the others fail, and no stored value is lost, so no backup is expected.
             s = Store{{"COM_ID", 7}};
         },
         [](const ProgramProfile& p) { return WithComId(WithBuiltIns(Before()), p, 7); }, false},
        {"preset item 0 USB", &usb, set("ApplicationPresetItem", 0), withItem(1), true},
        {"preset item 9 USB", &usb, set("ApplicationPresetItem", 9), withItem(1), true},
        {"preset item 0 232", &serial, set("ApplicationPresetItem", 0), withItem(3), true},
        {"preset item 9 232", &serial, set("ApplicationPresetItem", 9), withItem(3), true},
        {"preset item 1 232", &serial, set("ApplicationPresetItem", 1), withItem(1), false},
        {"preset item 5 USB", &usb, set("ApplicationPresetItem", 5), withItem(5), false},
        {"ID string empty, enable stored 1", &usb, set("FTDI_ID_String", std::string()),
         [](const ProgramProfile& p) {
             // An empty string turns the ID off whatever the switch says: the stored 1 isn't read.
             // This is no failure, and the rest of the set is applied as stored.
             auto v = StoredValues(p);
             v.ftdiIdString.clear();
             v.ftdiIdEnable = false;
             return v;
         },
         false},
        {"ID string missing is no failure", &usb,
         [](Store& s) {
             s.erase("FTDI_ID_String");
             s.erase("FTDI_ID_StringEnable");
         },
         [](const ProgramProfile& p) {
             // Same values as for an empty string, and still no backup, since nothing stored was
             // dropped. A mistyped string, as in the next row, also leaves the rest of the set
             // intact but does keep a backup.
             auto v = StoredValues(p);
             v.ftdiIdString.clear();
             v.ftdiIdEnable = false;
             return v;
         },
         false},
        {"ID string mistyped", &usb, set("FTDI_ID_String", 5),
         [](const ProgramProfile& p) {
             auto v = StoredValues(p);
             v.ftdiIdString.clear();
             v.ftdiIdEnable = false;
             return v;
         },
         true},
        {"ID string set, enable missing: string kept", &usb, erase("FTDI_ID_StringEnable"),
         [](const ProgramProfile&) {
             // With a non-empty string the switch is required. Its absence ends the main set
             // before ApplicationTop is reached, so the window size stays as in Before(), while
             // the string that was already read is kept.
             auto v = WithBuiltIns(Before());
             v.ftdiIdString = "FT4XK2";
             return v;
         },
         true},
        {"ID string and switch survive a later failure", &usb, erase("ApplicationTop"),
         [](const ProgramProfile&) {
             // String and switch are applied as soon as they are read, unlike the eight window and
             // keypad values after them. A missing ApplicationTop therefore can't undo them.
             auto v = WithBuiltIns(Before());
             v.ftdiIdString = "FT4XK2";
             v.ftdiIdEnable = true;
             return v;
         },
         true},
        {"enable stored as 2 reads true", &usb, set("FTDI_ID_StringEnable", 2), stored, false},
        {"number stored as text", &serial, set("ApplicationLeft", std::string("12")),
         beforeWithBuiltIns, true},
        {"height out of the number range", &serial,
         set("ApplicationHeight", std::string("99999999999")), beforeWithBuiltIns, true},
        {"flag stored as text", &usb, set("ApplicationJKeypadVisible", std::string("1")),
         [](const ProgramProfile&) {
             // A flag needs a stored number; the text "1" is a failure. The flag is the last of
             // the eight, so the seven good values before it are dropped as well.
             auto v = WithBuiltIns(Before());
             v.ftdiIdString = "FT4XK2";
             v.ftdiIdEnable = true;
             return v;
         },
         true},
        {"last of the eight missing: none applied", &serial, erase("ApplicationJKeypadVisible"),
         beforeWithBuiltIns, true},
        {"preset item missing", &usb, erase("ApplicationPresetItem"), storedWithBuiltIns, true},
        {"both keypads checked: both read so", &serial, set("ApplicationKeypadVisible", 1),
         [](const ProgramProfile& p) {
             // The two checks are independent when loading: neither clears the other, even though
             // only one is set in CompleteSet.
             auto v = StoredValues(p);
             v.keypadChecked = true;
             v.jkeypadChecked = true;
             return v;
         },
         false},
        {"COM_ID missing", &serial, erase("COM_ID"), storedWithBuiltInsNoCom, true},
        {"COM_ID mistyped", &serial, set("COM_ID", std::string("COM7")), storedWithBuiltInsNoCom,
         true},
        {"COM_ID 0", &serial, set("COM_ID", 0), withComId(0), false},
        {"COM_ID 256", &serial, set("COM_ID", 256), withComId(256), false},
        {"COM_ID 257", &serial, set("COM_ID", 257), storedWithBuiltInsNoCom, true},
        {"COM_ID -7", &serial, set("COM_ID", -7), storedWithBuiltInsNoCom, true},
        {"preset height negative", &serial, set("ApplicationPreset3Height", -283),
         storedWithBuiltIns, true},
        {"preset width above the maximum", &usb, set("ApplicationPreset5Width", kMaxPresetSide + 1),
         storedWithBuiltIns, true},
        {"preset height one below the window's least", &serial,
         set("ApplicationPreset2Height", kMinWindowHeight - 1), storedWithBuiltIns, true},
        {"preset width one below the window's least", &usb,
         set("ApplicationPreset4Width", kMinWindowWidth - 1), storedWithBuiltIns, true},
        {"preset 2 at preset 1's built-in height", &serial, set("ApplicationPreset2Height", 137),
         storedWithBuiltIns, true},
        {"preset sides at the bounds", &serial,
         [](Store& s) {
             // Both limits belong to the valid range, for height and width alike. The rows above
             // take one step beyond them, and there a single bad side replaces all five presets.
             s["ApplicationPreset2Height"] = kMinWindowHeight;
             s["ApplicationPreset2Width"] = kMinWindowWidth;
             s["ApplicationPreset4Height"] = kMaxPresetSide;
             s["ApplicationPreset4Width"] = kMaxPresetSide;
         },
         [](const ProgramProfile& p) {
             auto v = StoredValues(p);
             v.presets[1] = {kMinWindowHeight, kMinWindowWidth};
             v.presets[3] = {kMaxPresetSide, kMaxPresetSide};
             return v;
         },
         false},
        {"unused preset 1 at its built-in size, below the least", &usb,
         [](Store& s) {
             // 137 by 259 is the built-in size of preset 1 and is accepted although it lies below
             // the window's least size. The exception holds for preset 1 only: the row that stores
             // 137 as the height of preset 2 falls back.
             s["ApplicationPreset1Height"] = 137;
             s["ApplicationPreset1Width"] = 259;
         },
         [](const ProgramProfile& p) {
             auto v = StoredValues(p);
             v.presets[0] = kDefaultPresetSizes[0];
             return v;
         },
         false},
        {"package key out of range", &serial, set("PackageKeyDefault", 300),
         [](const ProgramProfile& p) {
             // 300 is above the range that ends at 255. Only this value is replaced and the rest
             // loads as stored, but the dropped value still makes Load keep a backup.
             auto v = StoredValues(p);
             v.packageKeyDefault = 0x4B;
             return v;
         },
         true},
    };

    // Each case gets its own backend and values, so the order of the table doesn't matter and the
    // backup flag can't carry over from an earlier case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsBackend backend;
        backend.values = CompleteSet(*c.profile);
        // The complete-set rows have no edit, and calling an empty std::function would throw.
        if (c.edit) c.edit(backend.values);
        SettingsValues v = Before();
        SettingsStore(*c.profile, backend).Load(v);
        EXPECT_EQ(v, c.expected(*c.profile));
        EXPECT_EQ(backend.backupKept, c.backupKept);
    }
}

// Follows one failure in the middle of the presets field by field. The first eight values have
// been applied and presets 1 and 2 read by then, so the test shows which of them last and which
// are taken back.
TEST(SettingsStoreLoad, DeletedPreset3WidthKeepsWindowSizeAndBasicKeypadOnly) {
    for (const auto* profile : kProfiles) {
        SCOPED_TRACE(profile->programName);
        FakeSettingsBackend backend;
        backend.values = CompleteSet(*profile);
        backend.values.erase("ApplicationPreset3Width");
        SettingsValues v = Before();
        SettingsStore(*profile, backend).Load(v);

        EXPECT_EQ(v.height, 333);
        EXPECT_EQ(v.width, 444);
        // Read as checked; the built-in full keypad is checked too.
        EXPECT_TRUE(v.jkeypadChecked);
        EXPECT_EQ(v.presets, kDefaultPresetSizes);  // presets 1 and 2 were read, then replaced
        EXPECT_EQ(v.top, 0);
        EXPECT_EQ(v.left, 0);
        EXPECT_EQ(v.keyTop, 280);
        EXPECT_EQ(v.keyLeft, 0);
        EXPECT_TRUE(v.keypadChecked);
        EXPECT_EQ(v.currentPreset, 3);
        // USB never touches the port, so the 99 of Before() remains. Serial reads it after the
        // failure and gets the stored 7.
        EXPECT_EQ(v.comId, IsUsb(*profile) ? 99 : 7);
        EXPECT_EQ(v.ftdiIdString, IsUsb(*profile) ? "FT4XK2" : "");
        // The failing name is the last one USB reads from the main set. Serial goes on to COM_ID
        // and nothing between the two.
        EXPECT_EQ(WithoutWebReads(backend.reads).back(),
                  IsUsb(*profile) ? "ApplicationPreset3Width" : "COM_ID");
    }
}

// Pins the order of reads, which decides what a failure costs: values read earlier may already be
// applied, later ones aren't looked at. A new stored name has to be added to these lists at the
// place where Load reads it.
TEST(SettingsStoreLoad, ReadsInOrderAndStopsAtTheFirstFailure) {
    const std::vector<std::string> common{
        "ApplicationTop",           "ApplicationLeft",           "ApplicationHeight",
        "ApplicationWidth",         "ApplicationKeypadTop",      "ApplicationKeypadLeft",
        "ApplicationKeypadVisible", "ApplicationJKeypadVisible", "ApplicationPreset1Height",
        "ApplicationPreset1Width",  "ApplicationPreset2Height",  "ApplicationPreset2Width",
        "ApplicationPreset3Height", "ApplicationPreset3Width",   "ApplicationPreset4Height",
        "ApplicationPreset4Width",  "ApplicationPreset5Height",  "ApplicationPreset5Width",
        "ApplicationPresetItem",
    };
    // The values that survive a later failure come first: ID string and switch for USB, package
    // key for serial. COM_ID follows the common names on serial because it is read on its own.
    std::vector<std::string> usb{"FTDI_ID_String", "FTDI_ID_StringEnable"};
    usb.insert(usb.end(), common.begin(), common.end());
    std::vector<std::string> serial{"PackageKeyDefault", "PackageKeyConstant"};
    serial.insert(serial.end(), common.begin(), common.end());
    serial.push_back("COM_ID");
    for (auto* names : {&usb, &serial}) names->insert(names->end(), kWebReads.begin(), kWebReads.end());

    for (const auto* profile : kProfiles) {
        SCOPED_TRACE(profile->programName);
        const auto& expected = IsUsb(*profile) ? usb : serial;
        FakeSettingsBackend backend;
        backend.values = CompleteSet(*profile);
        SettingsValues v;
        SettingsStore(*profile, backend).Load(v);
        EXPECT_EQ(backend.reads, expected);

        // Nothing is read after a failure but the COM port and the web view's values.
        FakeSettingsBackend failing;
        failing.values = CompleteSet(*profile);
        failing.values.erase("ApplicationHeight");
        // v still holds the first load's result, which does no harm because only the names read
        // are compared here.
        SettingsStore(*profile, failing).Load(v);
        // The 1 added keeps the failing name in the list, as it was asked for before the failure
        // was known. USB thus expects five names up to ApplicationHeight and then the three web
        // names; serial has COM_ID between them, nine in all.
        std::vector<std::string> upToFailure(
            expected.begin(), std::find(expected.begin(), expected.end(), "ApplicationHeight") + 1);
        if (!IsUsb(*profile)) upToFailure.push_back("COM_ID");
        upToFailure.insert(upToFailure.end(), kWebReads.begin(), kWebReads.end());
        EXPECT_EQ(failing.reads, upToFailure);
    }

    // An empty ID string leaves its switch unread.
    FakeSettingsBackend backend;
    backend.values = CompleteSet(UsbProfile());
    backend.values["FTDI_ID_String"] = std::string();
    SettingsValues v;
    SettingsStore(UsbProfile(), backend).Load(v);
    // Entry 0 is FTDI_ID_String and entry 1 would otherwise be FTDI_ID_StringEnable. at() throws
    // on a list that is too short, which fails the test instead of reading past the end.
    EXPECT_EQ(backend.reads.at(1), "ApplicationTop");
}

// Each package key value stands on its own: a bad one is its built-in value
// and costs nothing else, and the rest of the set failing leaves them alone.
TEST(SettingsStoreLoad, PackageKeyValuesFallBackOneByOne) {
    using Value = FakeSettingsBackend::Value;
    struct Case {
        const char* name;
        // No value means that the name is missing from the store. Valid numbers run from 0 to 255
        // with both ends included, so -1 and 256 give the built-ins 0x4B and 0x2D.
        std::optional<Value> keyDefault, constant;
        int expectedDefault, expectedConstant;
    } const cases[]{
        {"both stored", 0x11, 0x22, 0x11, 0x22},
        {"both missing", std::nullopt, std::nullopt, 0x4B, 0x2D},
        {"range ends", 0, 255, 0, 255},
        {"out of range", -1, 256, 0x4B, 0x2D},
        {"mistyped default", std::string("75"), 0x22, 0x4B, 0x22},
        {"mistyped constant", 0x11, std::string("x"), 0x11, 0x2D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pair is loaded twice, with the rest whole and with COM_ID removed, to show that
        // neither failure spreads to the other. In the second run the port is 0 and the presets
        // are built-in, but the package key results are the same.
        for (const bool restComplete : {true, false}) {
            FakeSettingsBackend backend;
            backend.values = CompleteSet(SerialProfile());
            backend.values.erase("PackageKeyDefault");
            backend.values.erase("PackageKeyConstant");
            if (c.keyDefault) backend.values["PackageKeyDefault"] = *c.keyDefault;
            if (c.constant) backend.values["PackageKeyConstant"] = *c.constant;
            if (!restComplete) backend.values.erase("COM_ID");
            SettingsValues v = Before();
            SettingsStore(SerialProfile(), backend).Load(v);
            SettingsValues expected =
                restComplete
                    ? StoredValues(SerialProfile())
                    : WithComId(WithBuiltIns(StoredValues(SerialProfile())), SerialProfile(), 0);
            expected.packageKeyDefault = c.expectedDefault;
            expected.packageKeyConstant = c.expectedConstant;
            EXPECT_EQ(v, expected);
        }
    }
    // Linamp_USB has no package key.
    FakeSettingsBackend backend;
    backend.values = CompleteSet(UsbProfile());
    // The name is stored here although this profile doesn't use it; the 0x11 must not reach the
    // values.
    backend.values["PackageKeyDefault"] = 0x11;
    SettingsValues v;
    SettingsStore(UsbProfile(), backend).Load(v);
    EXPECT_EQ(v.packageKeyDefault, 0x4B);
}

TEST(SettingsStoreLoad, StorageThatThrowsCountsAsUnreadable) {
    FakeSettingsBackend backend;
    backend.values = CompleteSet(SerialProfile());
    // The exception comes after the first eight values were read. Load must catch it and treat it
    // like a missing value, so the window size stays as stored and the COM port is still read as
    // 7.
    backend.throwOnRead = "ApplicationPreset2Height";
    SettingsValues v = Before();
    ASSERT_NO_THROW(SettingsStore(SerialProfile(), backend).Load(v));
    EXPECT_EQ(v, WithBuiltIns(StoredValues(SerialProfile())));
    EXPECT_TRUE(backend.backupKept);
}

TEST(SettingsStoreSave, WritesEveryValueInOrder) {
    // The keypad place appears twice because both keypads are passed as visible: the full keypad's
    // place is written first and the basic one's over it. Swapping the pairs would leave this list
    // equal but change which place wins, which the next test checks.
    const std::vector<std::string> common{
        "ApplicationTop",           "ApplicationLeft",
        "ApplicationHeight",        "ApplicationWidth",
        "ApplicationKeypadTop",     "ApplicationKeypadLeft",
        "ApplicationKeypadTop",     "ApplicationKeypadLeft",
        "ApplicationKeypadVisible", "ApplicationJKeypadVisible",
        "ApplicationPreset1Height", "ApplicationPreset1Width",
        "ApplicationPreset2Height", "ApplicationPreset2Width",
        "ApplicationPreset3Height", "ApplicationPreset3Width",
        "ApplicationPreset4Height", "ApplicationPreset4Width",
        "ApplicationPreset5Height", "ApplicationPreset5Width",
        "ApplicationPresetItem",
#ifdef _WIN32
        "PresetSizesScaled",
#else
        "PresetSizesFramed",
#endif
    };
    for (const auto* profile : kProfiles) {
        SCOPED_TRACE(profile->programName);
        std::vector<std::string> expected = common;
        // Saving places the profile's own names differently from loading: the package key is read
        // first but written after COM_ID. The web values come last in both directions.
        if (IsUsb(*profile))
            expected.insert(expected.begin(), {"FTDI_ID_String", "FTDI_ID_StringEnable"});
        else
            expected.insert(expected.end(), {"COM_ID", "PackageKeyDefault", "PackageKeyConstant"});
        expected.insert(expected.end(), {"WebEnabled", "WebAddress", "WebPort"});
        FakeSettingsBackend backend;
        SettingsError error;
        ASSERT_TRUE(
            SettingsStore(*profile, backend)
                .Save(StoredValues(*profile), KeypadPlace{1, 2}, KeypadPlace{3, 4}, &error));
        EXPECT_EQ(backend.writes, expected);
    }
}

// Save takes the keypad place from its two optional arguments, not from keyTop and keyLeft in the
// values. A place without a value means that this keypad isn't visible; with neither visible, the
// 55 and 66 already stored must survive the save.
TEST(SettingsStoreSave, KeypadPlaceComesFromTheVisibleWindowBasicWinning) {
    struct Case {
        const char* name;
        std::optional<KeypadPlace> full, basic;
        int top, left;
    } const cases[]{
        {"neither visible: stored place kept", std::nullopt, std::nullopt, 55, 66},
        {"full keypad only", KeypadPlace{300, 10}, std::nullopt, 300, 10},
        {"basic keypad only", std::nullopt, KeypadPlace{400, 20}, 400, 20},
        {"both visible", KeypadPlace{300, 10}, KeypadPlace{400, 20}, 400, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsBackend backend;
        backend.values = CompleteSet(UsbProfile());
        SettingsError error;
        ASSERT_TRUE(
            SettingsStore(UsbProfile(), backend).Save(SettingsValues{}, c.full, c.basic, &error));
        // std::get also checks the type: a place stored as anything but a 32-bit number would
        // throw and fail the test.
        EXPECT_EQ(std::get<std::int32_t>(backend.values["ApplicationKeypadTop"]), c.top);
        EXPECT_EQ(std::get<std::int32_t>(backend.values["ApplicationKeypadLeft"]), c.left);
    }
}

// Linux versions stored the presets without the window manager's frame,
// Windows versions in the screen's own pixels; a set saved since says it
// counts the frame (Linux) or is kept at 100 % (Windows), and only a whole
// stored set can hold presets of either kind.
#ifdef _WIN32
constexpr const char* kPresetsMarker = "PresetSizesScaled";
// Says whether Load took the presets for those of an earlier version on this platform. It also
// expects the other platform's flag to be false, since one build must not set both.
bool OfBefore(const SettingsValues& v) {
    EXPECT_FALSE(v.presetsUnframed) << "Windows sizes always held the frame";
    return v.presetsUnscaled;
}
#else
constexpr const char* kPresetsMarker = "PresetSizesFramed";
bool OfBefore(const SettingsValues& v) {
    EXPECT_FALSE(v.presetsUnscaled) << "Qt always scaled the sizes";
    return v.presetsUnframed;
}
#endif

TEST(SettingsStoreLoad, PresetsOfEarlierVersionsAreToldApart) {
    const struct {
        const char* what;
        std::function<void(Store&)> edit;
        bool before;
    } cases[] = {
        {"a set of before", [](Store&) {}, true},
        {"saved since", [](Store& s) { s[kPresetsMarker] = 1; }, false},
        {"first start", [](Store& s) { s.clear(); }, false},
        {"a set that falls back", [](Store& s) { s.erase("ApplicationPreset2Width"); }, false},
    };
    // Only the first case has a whole set without the marker. After a clear or a missing width the
    // presets are built-ins, which are already of the present kind, so nothing may be flagged.
    for (const auto* profile : kProfiles)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << profile->programName << ", " << c.what);
            FakeSettingsBackend backend;
            backend.values = CompleteSet(*profile);
            c.edit(backend.values);
            SettingsValues v = Before();
            SettingsStore store(*profile, backend);
            store.Load(v);
            EXPECT_EQ(OfBefore(v), c.before);
            // A set the window has not taken on yet keeps what it was.
            backend.values.erase(kPresetsMarker);
            SettingsError error;
            ASSERT_TRUE(store.Save(v, std::nullopt, std::nullopt, &error));
            // Save writes the marker only if the values aren't flagged. Marking presets that
            // haven't been converted would make the next Load take the old sizes for new ones.
            EXPECT_EQ(backend.values.count(kPresetsMarker), c.before ? 0u : 1u);
        }
}

TEST(SettingsStoreSave, RoundTripsThroughLoad) {
    for (const auto* profile : kProfiles) {
        SCOPED_TRACE(profile->programName);
        SettingsValues saved = StoredValues(*profile);
        // The checks are the reverse of those in StoredValues, so together with the load cases
        // each flag is tried both ways.
        saved.keypadChecked = true;
        saved.jkeypadChecked = false;
        // Spaces, a comma, an equals sign, quotes and a non-ASCII letter must come back unchanged.
        // Serial doesn't store the string, so it has to be empty there to match the loaded values.
        saved.ftdiIdString = IsUsb(*profile) ? "A B,C=\"é\"" : "";
        FakeSettingsBackend backend;
        SettingsError error;
        ASSERT_TRUE(
            SettingsStore(*profile, backend)
                .Save(saved, KeypadPlace{saved.keyTop, saved.keyLeft}, std::nullopt, &error));
        // StoredValues also starts from Before(), so fields the profile doesn't store are equal on
        // both sides, such as the 99 in comId for USB.
        SettingsValues loaded = Before();
        SettingsStore(*profile, backend).Load(loaded);
        EXPECT_EQ(loaded, saved);
    }
}

TEST(SettingsStoreSave, ReportsAFailedCommit) {
    FakeSettingsBackend backend;
    backend.values = CompleteSet(SerialProfile());
    backend.commitError = "The settings can't be written.";
    backend.commitReason = "No space left on device";
    SettingsError error;
    EXPECT_FALSE(SettingsStore(SerialProfile(), backend)
                     .Save(SettingsValues{}, std::nullopt, std::nullopt, &error));
    EXPECT_EQ(error.text, "The settings can't be written.");
    EXPECT_EQ(error.reason, "No space left on device");
    // A failed commit must leave the stored set as it was, even though Save had already handed
    // over its new values. Text and reason reach the caller separately.
    EXPECT_EQ(backend.values, CompleteSet(SerialProfile()));
}

// The web view's values stand on their own, like the package key: files
// from before them load unchanged, and a damaged one is its built-in value
// alone, whatever else of the set can be read.
TEST(SettingsStoreLoad, WebValuesFallBackOneByOne) {
    using Value = FakeSettingsBackend::Value;
    struct Case {
        const char* name;
        // No value leaves the name out of the store, which gives the built-in without a backup. A
        // stored value that can't be used gives the same built-in but keeps one. Ports run from 0
        // to 65535, both included, and the address must be a bare numeric one: a host name or an
        // added port is refused.
        std::optional<Value> enabled, address, port;
        bool expectedEnabled;
        const char* expectedAddress;
        int expectedPort;
        bool backupKept;
    } const cases[]{
        {"a file from before", std::nullopt, std::nullopt, std::nullopt, false, "127.0.0.1", 8734,
         false},
        {"all three stored", 1, std::string("::1"), 9001, true, "::1", 9001, false},
        {"every address", 1, std::string("0.0.0.0"), 0, true, "0.0.0.0", 0, false},
        {"highest port", 0, std::string("127.0.0.5"), 65535, false, "127.0.0.5", 65535, false},
        {"port above the range", 1, std::string("::1"), 65536, true, "::1", 8734, true},
        {"negative port", 1, std::string("::1"), -1, true, "::1", 8734, true},
        {"port as text", 1, std::string("::1"), std::string("http"), true, "::1", 8734, true},
        {"host name", 1, std::string("localhost"), 9001, true, "127.0.0.1", 9001, true},
        {"address with a port", 1, std::string("127.0.0.1:80"), 9001, true, "127.0.0.1", 9001,
         true},
        {"empty address", 1, std::string(), 9001, true, "127.0.0.1", 9001, true},
        {"address as a number", 1, 2130706433, 9001, true, "127.0.0.1", 9001, true},
        {"flag as text", std::string("yes"), std::string("::1"), 9001, false, "::1", 9001, true},
    };
    for (const auto* profile : kProfiles)
        for (const auto& c : cases)
            for (const bool restComplete : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << profile->programName << ", " << c.name << ", rest "
                             << (restComplete ? "complete" : "damaged"));
                FakeSettingsBackend backend;
                backend.values = CompleteSet(*profile);
                // The missing width makes the main set fall back, while the web values must come
                // out exactly as with a whole set.
                if (!restComplete) backend.values.erase("ApplicationPreset2Width");
                if (c.enabled) backend.values["WebEnabled"] = *c.enabled;
                if (c.address) backend.values["WebAddress"] = *c.address;
                if (c.port) backend.values["WebPort"] = *c.port;
                SettingsValues v = Before();
                v.webEnabled = !c.expectedEnabled;
                v.webAddress = "127.9.9.9";
                v.webPort = 1234;
                SettingsStore(*profile, backend).Load(v);
                EXPECT_EQ(v.webEnabled, c.expectedEnabled);
                EXPECT_EQ(v.webAddress, c.expectedAddress);
                EXPECT_EQ(v.webPort, c.expectedPort);
                if (restComplete) {
                    EXPECT_EQ(v.presets, StoredValues(*profile).presets);
                    // Checked only with the rest whole, because the missing width is itself a
                    // reason to keep a backup and would hide what the web values cause.
                    EXPECT_EQ(backend.backupKept, c.backupKept);
                } else {
                    // Confirms that the damaged run really took the fallback, so the web results
                    // above were reached in spite of it.
                    EXPECT_TRUE(v.keyPlaceBuiltIn);
                }
            }
}

TEST(SettingsStoreSave, WebValuesRoundTrip) {
    struct Case {
        bool enabled;
        const char* address;
        int port;
    } const cases[]{{true, "::1", 9001}, {true, "0.0.0.0", 0}, {false, "127.0.0.2", 65535}};
    for (const auto* profile : kProfiles)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << profile->programName << ", " << c.address);
            SettingsValues saved = StoredValues(*profile);
            saved.webEnabled = c.enabled;
            saved.webAddress = c.address;
            saved.webPort = c.port;
            FakeSettingsBackend backend;
            SettingsError error;
            ASSERT_TRUE(SettingsStore(*profile, backend)
                            .Save(saved, KeypadPlace{saved.keyTop, saved.keyLeft}, std::nullopt,
                                  &error));
            SettingsValues loaded = Before();
            SettingsStore(*profile, backend).Load(loaded);
            EXPECT_EQ(loaded, saved);
            // Everything Save wrote must be valid to Load; a value refused on the way back would
            // keep a backup.
            EXPECT_FALSE(backend.backupKept);
        }
}

}  // namespace
}  // namespace linamp
