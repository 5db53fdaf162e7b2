// The settings in the per-user registry: the store's values through real
// registry values of the right and the wrong types, and its fall-back rule.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/WholeFile.h"
#include "settings/RegistryBackend.h"
#include "settings/SettingsStore.h"

namespace linamp {
namespace {

// Runs the settings store and its registry backend against a real key under HKEY_CURRENT_USER and
// compares whole sets of settings. A typical case saves Distinct through the store, changes single
// values with raw registry calls, then loads over Before and compares with an expected set.
// Before, Distinct and the built-ins hold different numbers for the window's place and the
// presets, so a wrong result shows where it came from. The tests share one key name per process,
// so the key is removed before and after each test and between the rows of a table.
bool IsUsb(const ProgramProfile& p) {
    return p.link == LinkKind::Usb;
}

// In-memory values before Load: neither stored nor built in.
SettingsValues Before() {
    // Marker numbers that show up when Load leaves a field alone. With no key stored, the USB
    // profile still has COM port 99 afterwards, while the serial profile has 0.
    SettingsValues v;
    v.top = v.left = v.height = v.width = 1;
    v.keyTop = v.keyLeft = 2;
    v.presets.fill({9, 9});
    v.currentPreset = 2;
    v.comId = 99;
    return v;
}

// Every value differs from the built-ins; the ID string needs UTF-16 beyond Latin-1.
SettingsValues Distinct(const ProgramProfile& p) {
    SettingsValues v;
    if (IsUsb(p)) {
        // UTF-8 bytes CE A9 for one character. The hex escape ends at the hyphen; a hex digit
        // placed there would be taken into the escape.
        v.ftdiIdString = "FT4\xCE\xA9-7";  // Greek capital omega
        v.ftdiIdEnable = true;
        v.comId = Before().comId;  // no port: Load leaves it alone
    } else {
        v.comId = 9;
        v.packageKeyDefault = 0x11;
        v.packageKeyConstant = 0x22;
    }
    v.top = 11;
    // Negative, so the sign has to survive a REG_DWORD, which is unsigned: -22 is stored as
    // 0xFFFFFFEA.
    v.left = -22;
    v.height = 333;
    v.width = 444;
    v.keyTop = 55;
    v.keyLeft = 66;
    // The opposite of what a load with nothing stored gives for both flags, so neither can pass by
    // falling back.
    v.keypadChecked = false;
    v.jkeypadChecked = true;
    // Every side is a different number, so swapped sides or mixed-up presets show: index 2 holds
    // {302, 602}.
    for (int i = 0; i < kPresetCount; ++i) v.presets[i] = {300 + i, 600 + i};
    v.currentPreset = 4;
    return v;
}

class RegistrySettings : public ::testing::Test {
protected:
    // The process ID keeps test processes that run at the same time out of each other's keys. The
    // "Test-" part is also looked for in an error text below.
    const std::wstring key_ = L"Software\\Kavro\\Test-" + std::to_wstring(GetCurrentProcessId());

    // Clears what an earlier run with the same process ID may have left behind.
    void SetUp() override { Remove(); }
    void TearDown() override {
        Remove();
        HKEY left = nullptr;
        // Proves the key is really gone, even after the test that takes away the right to write to
        // it.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &left),
                  ERROR_FILE_NOT_FOUND);
    }
    void Remove() {
        // Takes the backup key too, since a save may have made one. Results are ignored because
        // either key may not exist. RegDeleteKeyW needs no right to set values, so it can still
        // remove a key whose security forbids writing.
        for (const std::wstring& k : {key_, key_ + L".bak"}) {
            RegDeleteTreeW(HKEY_CURRENT_USER, k.c_str());
            RegDeleteKeyW(HKEY_CURRENT_USER, k.c_str());
        }
    }

    // Saved through the store, as the main window's close does (the full keypad shown).
    void Save(const ProgramProfile& p, const SettingsValues& v) {
        RegistryBackend backend(key_);
        SettingsError error;
        // An ASSERT here leaves only this helper; the calling test goes on. The keypad's place is
        // taken from the same values, so that a later Load can be compared with v as a whole.
        ASSERT_TRUE(SettingsStore(p, backend)
                        .Save(v, KeypadPlace{v.keyTop, v.keyLeft}, std::nullopt, &error))
            << error.text;
    }
    // Starts from Before, so fields that Load does not touch keep their markers. A test that goes
    // on to save passes its own backend, so that load and save go through the same object.
    SettingsValues Load(const ProgramProfile& p, RegistryBackend* backend = nullptr) {
        RegistryBackend own(key_);
        SettingsValues v = Before();
        SettingsStore(p, backend ? *backend : own).Load(v);
        return v;
    }

    // Goes round the backend to store any type with any byte count, matching or not. The size is
    // in bytes, so two wide characters count as 4.
    void SetRaw(const std::wstring& name, DWORD type, const void* data, DWORD size,
                const std::wstring& in = {}) {
        HKEY k = nullptr;
        // Opens the key if it is there and creates it if not, so the other values of a saved set
        // stay as they are.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (in.empty() ? key_ : in).c_str(), 0, nullptr,
                                  0, KEY_SET_VALUE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    void SetDword(const std::wstring& name, DWORD v) { SetRaw(name, REG_DWORD, &v, sizeof v); }
    void SetString(const std::wstring& name, const std::wstring& v) {
        // The size includes the terminating null: "12" is stored as (2 + 1) * 2 = 6 bytes.
        SetRaw(name, REG_SZ, v.c_str(), DWORD((v.size() + 1) * sizeof(wchar_t)));
    }
    void Delete(const std::wstring& name) {
        EXPECT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name.c_str()), ERROR_SUCCESS);
    }
    // The stored value's type and bytes; type REG_NONE when missing.
    std::pair<DWORD, std::vector<BYTE>> Raw(const std::wstring& name, const std::wstring& in = {}) {
        DWORD type = REG_NONE, size = 0;
        const std::wstring k = in.empty() ? key_ : in;
        // The first call only asks for type and size. RRF_NOEXPAND keeps an expandable string
        // reported as it is stored. A missing key and a missing value both end up as REG_NONE.
        if (RegGetValueW(HKEY_CURRENT_USER, k.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                         &type, nullptr, &size) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        std::vector<BYTE> data(size);
        RegGetValueW(HKEY_CURRENT_USER, k.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                     data.data(), &size);
        // The size asked for in advance may be larger than what is then copied, so the buffer is
        // cut to the real length.
        data.resize(size);
        return {type, data};
    }
};

// Compares field by field with EXPECT, so one run reports all the fields that differ. The loaded
// set goes first, the expected one second.
void ExpectEqual(const SettingsValues& a, const SettingsValues& b) {
    EXPECT_EQ(a.ftdiIdString, b.ftdiIdString);
    EXPECT_EQ(a.ftdiIdEnable, b.ftdiIdEnable);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.keyTop, b.keyTop);
    EXPECT_EQ(a.keyLeft, b.keyLeft);
    EXPECT_EQ(a.keypadChecked, b.keypadChecked);
    EXPECT_EQ(a.jkeypadChecked, b.jkeypadChecked);
    EXPECT_EQ(a.presets, b.presets);
    EXPECT_EQ(a.currentPreset, b.currentPreset);
    EXPECT_EQ(a.comId, b.comId);
    EXPECT_EQ(a.packageKeyDefault, b.packageKeyDefault);
    EXPECT_EQ(a.packageKeyConstant, b.packageKeyConstant);
}

TEST_F(RegistrySettings, AFullSetComesBackAsSavedInTheRegistrysOwnKinds) {
    for (const ProgramProfile* p : {&UsbProfile(), &SerialProfile()}) {
        SCOPED_TRACE(p->programName);
        // Both profiles use the same test key, so values of the first must not be there when the
        // second is loaded.
        Remove();
        Save(*p, Distinct(*p));
        ExpectEqual(Load(*p), Distinct(*p));
        // Only the name is compared; the profile's real key is not opened here, as all storing
        // goes to the test key.
        EXPECT_EQ(ProgramSettingsKey(*p),
                  IsUsb(*p) ? L"Software\\Kavro\\Linamp_USB" : L"Software\\Kavro\\Linamp_232");

        const auto [leftType, left] = Raw(L"ApplicationLeft");
        EXPECT_EQ(leftType, DWORD(REG_DWORD));
        // Must stop the test on a wrong size, because the next line reads four bytes through a
        // cast.
        ASSERT_EQ(left.size(), 4u);
        EXPECT_EQ(*reinterpret_cast<const std::int32_t*>(left.data()), -22);
        const auto [flagType, flag] = Raw(L"ApplicationJKeypadVisible");
        EXPECT_EQ(flagType, DWORD(REG_DWORD));
        EXPECT_EQ(flag, (std::vector<BYTE>{1, 0, 0, 0}));
        if (IsUsb(*p)) {
            const auto [idType, id] = Raw(L"FTDI_ID_String");
            EXPECT_EQ(idType, DWORD(REG_SZ));
            // Reads up to the terminating null, which RegGetValueW guarantees for a REG_SZ value.
            const std::wstring text(reinterpret_cast<const wchar_t*>(id.data()));
            EXPECT_EQ(text, L"FT4\x03A9-7");
        } else {
            EXPECT_EQ(Raw(L"COM_ID").first, DWORD(REG_DWORD));
            EXPECT_EQ(Raw(L"PackageKeyDefault").first, DWORD(REG_DWORD));
            EXPECT_EQ(Raw(L"PackageKeyConstant").first, DWORD(REG_DWORD));
        }
    }
}

TEST_F(RegistrySettings, OnlyTheRightTypeAndSizeReadAsAValue) {
    // The 64-bit, binary and big-endian values all stand for 12, a number that would be fine as a
    // REG_DWORD, so it is the type alone that gets them refused.
    const std::int64_t qword = 12;
    const BYTE binary[4] = {12, 0, 0, 0};
    // On a little-endian machine this lies in memory as 00 00 00 0C, which is 12 read big-endian.
    const DWORD bigEndian = 0x0C000000;
    // Stored with exactly 4 bytes and no null; it must still read as "ab".
    const wchar_t unterminated[] = {L'a', L'b'};
    // A high surrogate with no low one after it is not valid UTF-16, so the string must be
    // refused, not altered.
    const wchar_t loneSurrogate[] = {L'a', wchar_t(0xD800), 0};
    struct Case {
        const wchar_t* name;
        std::function<void()> store;
        std::optional<std::int32_t> asInt;
        std::optional<std::string> asString;
    };
    // The first row stores 0xFFFFFFF6, which reads as -10. The short row has the right type but 2
    // bytes instead of 4, and the expandable row holds a well-formed string of a type that is not
    // accepted.
    const Case cases[] = {
        {L"dword", [&] { SetDword(L"dword", 0xFFFFFFF6u); }, -10, std::nullopt},
        {L"text digits", [&] { SetString(L"text digits", L"12"); }, std::nullopt, "12"},
        {L"empty text", [&] { SetString(L"empty text", L""); }, std::nullopt, ""},
        {L"unterminated", [&] { SetRaw(L"unterminated", REG_SZ, unterminated, 4); }, std::nullopt,
         "ab"},
        {L"lone surrogate", [&] { SetRaw(L"lone surrogate", REG_SZ, loneSurrogate, 6); },
         std::nullopt, std::nullopt},
        {L"qword", [&] { SetRaw(L"qword", REG_QWORD, &qword, 8); }, std::nullopt, std::nullopt},
        {L"binary", [&] { SetRaw(L"binary", REG_BINARY, binary, 4); }, std::nullopt, std::nullopt},
        {L"big endian", [&] { SetRaw(L"big endian", REG_DWORD_BIG_ENDIAN, &bigEndian, 4); },
         std::nullopt, std::nullopt},
        {L"short dword", [&] { SetRaw(L"short dword", REG_DWORD, binary, 2); }, std::nullopt,
         std::nullopt},
        {L"expandable", [&] { SetRaw(L"expandable", REG_EXPAND_SZ, L"x", 4); }, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) c.store();
    RegistryBackend backend(key_);
    for (const Case& c : cases) {
        // Narrows character by character, which is right only while the names in the table are
        // ASCII.
        const std::string name(c.name, c.name + wcslen(c.name));
        SCOPED_TRACE(name);
        EXPECT_EQ(backend.ReadInt(name), c.asInt);
        // The flag follows the integer: non-zero is true, so -10 gives true, and a value that is
        // no integer is no flag either.
        EXPECT_EQ(backend.ReadFlag(name),
                  c.asInt ? std::optional<bool>(*c.asInt != 0) : std::nullopt);
        EXPECT_EQ(backend.ReadString(name), c.asString);
        // Present even when no reader accepts it; this is what tells a mistyped value from a
        // missing one.
        EXPECT_TRUE(backend.Has(name));
    }
    EXPECT_FALSE(backend.Has("missing"));
    EXPECT_EQ(backend.ReadInt("missing"), std::nullopt);
}

// The built-in values over what was read before the failure.
SettingsValues WithBuiltIns(SettingsValues v) {
    // Height, width, the COM port, the ID string and the package keys are not reset: they keep
    // what the argument holds, so Distinct stays 333 high and 444 wide.
    v.presets = kDefaultPresetSizes;
    v.keyTop = 280;
    v.keyLeft = 0;
    v.keypadChecked = true;  // the basic keypad's check stays as read
    v.top = 0;
    v.left = 0;
    v.currentPreset = 3;
    return v;
}

TEST_F(RegistrySettings, FallsBackAsTheStoreRules) {
    const auto& usb = UsbProfile();
    const auto& serial = SerialProfile();
    struct Case {
        const char* name;
        const ProgramProfile* profile;
        std::function<void()> edit;  // on a complete set; none: no key at all
        std::function<SettingsValues(const ProgramProfile&)> expected;
    };
    // The inner lambda copies the item, since it is called long after withItem has returned. An
    // item out of range costs only itself: 0 and 9 become 1 for USB and 3 for serial, and the rest
    // stays as saved.
    auto withItem = [](int item) {
        return [item](const ProgramProfile& p) {
            auto v = Distinct(p);
            v.currentPreset = item;
            return v;
        };
    };
    auto nothingStored = [](const ProgramProfile& p) {
        auto v = WithBuiltIns(Before());
        v.comId = IsUsb(p) ? 99 : 0;
        v.jkeypadChecked = false;
        return v;
    };
    // The window's size and the basic keypad's check are read before the
    // presets fail, and the full keypad is checked too (the window shows it
    // alone).
    auto preset3WidthGone = [](const ProgramProfile& p) { return WithBuiltIns(Distinct(p)); };
    // One mistyped place value or keypad flag discards the whole group. Top was stored as a valid
    // 11 but becomes 0, and the height stays at Before's 1. The ID string, COM port and package
    // keys are still read.
    auto noneOfThePlace = [](const ProgramProfile& p) {
        auto v = WithBuiltIns(Before());
        v.ftdiIdString = Distinct(p).ftdiIdString;
        v.ftdiIdEnable = Distinct(p).ftdiIdEnable;
        v.comId = Distinct(p).comId;
        v.packageKeyDefault = Distinct(p).packageKeyDefault;
        v.packageKeyConstant = Distinct(p).packageKeyConstant;
        return v;
    };
    // Most rows spoil one value of a complete set. The negative height is stored as 0xFFFFFEE5, a
    // valid REG_DWORD, so it is the preset's range that refuses it.
    const Case cases[] = {
        {"no key USB", &usb, {}, nothingStored},
        {"no key 232", &serial, {}, nothingStored},
        {"preset item 0 USB", &usb, [&] { SetDword(L"ApplicationPresetItem", 0); }, withItem(1)},
        {"preset item 9 USB", &usb, [&] { SetDword(L"ApplicationPresetItem", 9); }, withItem(1)},
        {"preset item 0 232", &serial, [&] { SetDword(L"ApplicationPresetItem", 0); }, withItem(3)},
        {"preset item 9 232", &serial, [&] { SetDword(L"ApplicationPresetItem", 9); }, withItem(3)},
        {"empty ID string, enable 1", &usb,
         [&] {
             SetString(L"FTDI_ID_String", L"");
             // Stored as enabled on purpose: an empty ID string must turn the flag off whatever
             // was saved.
             SetDword(L"FTDI_ID_StringEnable", 1);
         },
         [](const ProgramProfile& p) {
             auto v = Distinct(p);
             v.ftdiIdString.clear();
             v.ftdiIdEnable = false;
             return v;
         }},
        {"preset 3 width deleted USB", &usb, [&] { Delete(L"ApplicationPreset3Width"); },
         preset3WidthGone},
        // The COM port is read whatever failed before it.
        {"preset 3 width deleted 232", &serial, [&] { Delete(L"ApplicationPreset3Width"); },
         preset3WidthGone},
        // A 32-bit number out of a preset's range is mistyped, as in a file.
        {"preset 3 height negative 232", &serial,
         [&] { SetDword(L"ApplicationPreset3Height", DWORD(-283)); }, preset3WidthGone},
        {"preset 5 width above the maximum USB", &usb,
         [&] { SetDword(L"ApplicationPreset5Width", DWORD(kMaxPresetSide + 1)); },
         preset3WidthGone},
        {"left stored as text", &serial, [&] { SetString(L"ApplicationLeft", L"12"); },
         noneOfThePlace},
        {"keypad flag stored as binary", &usb,
         [&] {
             // The same four bytes a saved flag of 1 has, so only the type is wrong.
             const BYTE one[4] = {1, 0, 0, 0};
             SetRaw(L"ApplicationKeypadVisible", REG_BINARY, one, 4);
         },
         noneOfThePlace},
        {"ID string stored as a number", &usb, [&] { SetDword(L"FTDI_ID_String", 7); },
         [](const ProgramProfile& p) {
             // Unlike a mistyped place, a mistyped ID string costs only itself and its enable
             // flag.
             auto v = Distinct(p);
             v.ftdiIdString.clear();
             v.ftdiIdEnable = false;
             return v;
         }},
        {"COM port stored as text", &serial, [&] { SetString(L"COM_ID", L"9"); },
         [](const ProgramProfile& p) {
             // A mistyped COM port brings back the built-in place and presets as well, though
             // those were stored correctly; the window's size and the package keys stay.
             auto v = WithBuiltIns(Distinct(p));
             v.comId = 0;
             return v;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows without an edit need the key to be absent, and they skip the save for the same
        // reason.
        Remove();
        if (c.edit) {
            Save(*c.profile, Distinct(*c.profile));
            c.edit();
        }
        ExpectEqual(Load(*c.profile), c.expected(*c.profile));
    }
}

TEST_F(RegistrySettings, AValueNotKeptIsCopiedBesideTheKeyBeforeTheRewrite) {
    const auto& serial = SerialProfile();
    Save(serial, Distinct(serial));
    SetString(L"ApplicationLeft", L"12");
    SetDword(L"ApplicationPresetItem", 9);

    // One backend serves the load and both saves below, as in a program that loads, runs and
    // saves.
    RegistryBackend backend(key_);
    SettingsValues v = Load(serial, &backend);
    EXPECT_EQ(v.comId, 9);  // survives the fall-back
    SettingsError error;
    ASSERT_TRUE(SettingsStore(serial, backend).Save(v, std::nullopt, std::nullopt, &error))
        << error.text;

    const std::wstring backup = key_ + L".bak";
    EXPECT_EQ(Raw(L"ApplicationLeft", backup).first, DWORD(REG_SZ));
    // The backup has the rejected 9, not the item that Load put in its place.
    EXPECT_EQ(Raw(L"ApplicationPresetItem", backup).second, (std::vector<BYTE>{9, 0, 0, 0}));
    // This value was read without trouble and is still in the backup, so the copy is not limited
    // to the rejected values.
    EXPECT_EQ(Raw(L"COM_ID", backup).second, (std::vector<BYTE>{9, 0, 0, 0}));
    EXPECT_EQ(Raw(L"ApplicationLeft").first, DWORD(REG_DWORD));
    EXPECT_EQ(Raw(L"COM_ID").second, (std::vector<BYTE>{9, 0, 0, 0}));

    // Only before the first rewrite: the copy keeps what was lost.
    SetDword(L"ApplicationTop", 77);
    ASSERT_TRUE(SettingsStore(serial, backend).Save(v, std::nullopt, std::nullopt, &error));
    EXPECT_EQ(Raw(L"ApplicationLeft", backup).first, DWORD(REG_SZ));
    // Still 11, from the set first saved. A copy made again at the second save would hold the 77
    // stored just before it.
    EXPECT_EQ(Raw(L"ApplicationTop", backup).second, (std::vector<BYTE>{11, 0, 0, 0}));
}

TEST_F(RegistrySettings, ACommitThatCannotWriteSaysWhyAndChangesNothing) {
    const auto& usb = UsbProfile();
    Save(usb, Distinct(usb));
    // Readable, never writable, and still ours to remove.
    PSECURITY_DESCRIPTOR sd = nullptr;
    // P shuts out inherited entries, which could grant writing again. Everyone gets read (KR),
    // delete (SD) and change of the key's security (WD); delete is what lets TearDown remove the
    // key.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;KRSDWD;;;WD)", SDDL_REVISION_1, &sd, nullptr));
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, WRITE_DAC, &k), ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    RegCloseKey(k);
    // The conversion function allocated the descriptor, and the caller must free it with LocalFree
    // once it has been applied.
    LocalFree(sd);

    HKEY probe = nullptr;
    // If the key still opens for writing, the registry does not enforce its security and the
    // refusal cannot be tested. TearDown runs after a skip too.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_SET_VALUE, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        GTEST_SKIP() << "this registry does not refuse a write the key's security forbids";
    }

    RegistryBackend backend(key_);
    SettingsValues changed = Distinct(usb);
    changed.top = 500;
    SettingsError error;
    EXPECT_FALSE(
        SettingsStore(usb, backend).Save(changed, KeypadPlace{1, 2}, std::nullopt, &error));
    // The message has to say where the write failed: the test key's own name and, next, the root
    // it lies under.
    EXPECT_NE(error.text.find("Test-"), std::string::npos) << error.text;
    EXPECT_NE(error.text.find("HKEY_CURRENT_USER"), std::string::npos) << error.text;
    // The reason is the box's informative text, apart from where.
    EXPECT_EQ(error.reason, WindowsErrorText(ERROR_ACCESS_DENIED));
    // Reading is still allowed, so this shows the old set whole: top 11, not 500, and the keypad
    // at 55 and 66, not 1 and 2.
    ExpectEqual(Load(usb), Distinct(usb));
}

TEST_F(RegistrySettings, ACommitRefusedPartWayPutsBackWhatItHadWritten) {
    // The only value stored beforehand, and so the only one with an old state to return to.
    SetDword(L"ApplicationTop", 11);
    RegistryBackend backend(key_);
    backend.WriteInt("ApplicationTop", 500);
    backend.WriteInt("ApplicationLeft", 600);  // not stored before
    // A second write to the same name: undoing must lead back to the stored 11, not to the 500 in
    // between.
    backend.WriteInt("ApplicationTop", 700);
    // The registry allows at most 16,383 characters in a value name. This one comes last, so there
    // are good writes before it to undo.
    backend.WriteInt(std::string(20000, 'x'), 1);  // longer than any value name may be
    SettingsError error;
    EXPECT_FALSE(backend.Commit(&error));
    EXPECT_FALSE(error.text.empty());
    EXPECT_FALSE(error.reason.empty());
    EXPECT_EQ(Raw(L"ApplicationTop").second, (std::vector<BYTE>{11, 0, 0, 0}));
    // A value that did not exist before must be gone again, not left as 0 or 600.
    EXPECT_EQ(Raw(L"ApplicationLeft").first, DWORD(REG_NONE));
}

}  // namespace
}  // namespace linamp
