/*
 * Runs the settings store on real files through the QSettings backend. Most tests take one path:
 * put a file in place, Load it, compare the values, Save, then look at the file, its .bak copy and
 * what a new backend reads back. XDG_CONFIG_HOME points at a temporary folder for the whole run,
 * and each test has a folder of its own besides, so a test that changes the environment has to put
 * it back for those after it. A value that can't be used brings in built-in values, while a line
 * that can't be read costs only itself; both leave a backup on Save.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "settings/QSettingsBackend.h"
#include "settings/SettingsStore.h"

namespace linamp {
namespace {

// Keeps every QSettings of this program away from the user's own config.
class ConfigHome : public ::testing::Environment {
public:
    // Runs once, before the first test, so the variable is set by the time a test makes a backend
    // that looks for the program's place.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    }
    // Reads the variable and not dir_, so that tests can call it without the object, which
    // googletest holds.
    static QString Path() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

private:
    QTemporaryDir dir_;
};
// Registered while the globals are built, before the tests run. googletest takes ownership of the
// object and deletes it, so nothing here may; the variable exists only for its initializer.
[[maybe_unused]] auto* const kConfigHome = ::testing::AddGlobalTestEnvironment(new ConfigHome);

// googletest makes a new fixture for every test, so dir_ is a new folder each time and goes, with
// its files, when the test ends.
class QSettingsBackendTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Each test its own file, so QSettings' per-process cache never answers for the disk.
    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    // ASSERT works only in a function that returns void. The file is closed as f goes out of
    // scope, so the bytes are on disk before a backend opens it.
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QFile::WriteOnly | QFile::Truncate));
        f.write(bytes);
    }
    // A file that can't be opened reads as empty, the same as one that holds nothing.
    static QByteArray ReadFile(const QString& path) {
        QFile f(path);
        return f.open(QFile::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Values that differ from the built-in ones, so that a fallback can't pass for a successful
    // read: top is -40 and not 0, keyTop 391 and not 280, the preset 5 and not 3. Only the fields
    // of the program's own link are set; the other link's stay at their defaults and must come
    // back so.
    static SettingsValues Sample(const ProgramProfile& p) {
        SettingsValues v;
        if (p.link == LinkKind::Usb) {
            // A space, a comma, quotes, an equals sign and a letter outside ASCII: characters that
            // an ini file has to quote or escape to get back unchanged.
            v.ftdiIdString = "FT 4,X=\"K2\" é";
            v.ftdiIdEnable = true;
        } else {
            v.comId = 12;
        }
        v.top = -40;
        v.left = 1930;
        v.height = 351;
        v.width = 1000;
        v.keyTop = 391;
        v.keyLeft = 1930;
        v.keypadChecked = false;
        v.jkeypadChecked = true;
        // Height comes first, then width. Index 2 is Preset3 in the file:
        // ApplicationPreset3Height=300 and ApplicationPreset3Width=800.
        v.presets[2] = {300, 800};
        v.currentPreset = 5;
        return v;
    }

    // Compares field by field so that a failure names the field. A field new to SettingsValues has
    // to be added here, or no test below notices its loss.
    static void ExpectSame(const SettingsValues& a, const SettingsValues& b) {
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
    }

    // Passes the keypad's place from the values themselves, so the file gets their keyTop and
    // keyLeft. With both places empty Save would leave the stored place as it is.
    static bool Save(const ProgramProfile& p, SettingsBackend& backend, const SettingsValues& v,
                     SettingsError* error) {
        return SettingsStore(p, backend)
            .Save(v, KeypadPlace{v.keyTop, v.keyLeft}, std::nullopt, error);
    }

    QTemporaryDir dir_;
};

TEST_F(QSettingsBackendTest, RoundTripAcrossTwoBackends) {
    for (const auto* profile : {&UsbProfile(), &SerialProfile()}) {
        SCOPED_TRACE(profile->programName);
        // data() is taken as a C string, so the program name has to end in a null.
        const QString path = Path(profile->programName.data());
        const SettingsValues saved = Sample(*profile);
        SettingsError error;
        // The writing backend is a temporary and is gone after this statement, so the reader below
        // depends on what reached the file.
        ASSERT_TRUE(Save(*profile, *MakeQSettingsBackend(path), saved, &error)) << error.text;

        SettingsValues loaded;
        auto reader = MakeQSettingsBackend(path);
        SettingsStore(*profile, *reader).Load(loaded);
        ExpectSame(loaded, saved);

        // Numbers and flags are stored as plain numbers, readable by hand.
        const QByteArray text = ReadFile(path);
        EXPECT_TRUE(text.contains("ApplicationTop=-40\n")) << text.constData();
        EXPECT_TRUE(text.contains("ApplicationKeypadVisible=0\n")) << text.constData();
        EXPECT_TRUE(text.contains("ApplicationPresetItem=5\n")) << text.constData();
    }
}

// An integer is read only if the whole text is a decimal number within 32 bits, with a minus sign
// at most: 2147483647 is read and 2147483648 is not. Signs, spaces, units and hex make it no
// number at all, and none of them is read in part.
TEST_F(QSettingsBackendTest, HandWrittenFileReadsByKind) {
    WriteFile(Path("kinds.conf"),
              "[General]\n"
              "plain=12\n"
              "negative=-12\n"
              "max=2147483647\n"
              "min=-2147483648\n"
              "over=2147483648\n"
              "unit=12px\n"
              "padded=\" 12\"\n"
              "plus=+12\n"
              "hex=0x0C\n"
              "word=true\n"
              "empty=\n"
              "list=1, 2\n"
              "quoted=\"a,b\"\n"
              "two=2\n");
    auto backend = MakeQSettingsBackend(Path("kinds.conf"));

    const struct {
        const char* name;
        // No value stands for a key that is missing as well as for one whose text is no number.
        // The lowest value is written as a subtraction because 2147483648 by itself does not fit
        // an int.
        std::optional<std::int32_t> value;
    } ints[]{
        {"plain", 12},
        {"negative", -12},
        {"max", 2147483647},
        {"min", -2147483647 - 1},
        {"over", std::nullopt},
        {"unit", std::nullopt},
        {"padded", std::nullopt},
        {"plus", std::nullopt},
        {"hex", std::nullopt},
        {"word", std::nullopt},
        {"empty", std::nullopt},
        {"list", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& c : ints) EXPECT_EQ(backend->ReadInt(c.name), c.value) << c.name;

    // A flag is a number, and any but zero counts as true, so 2 and the lowest integer both do.
    // The word "true" is no number and gives no flag.
    EXPECT_EQ(backend->ReadFlag("two"), true);
    EXPECT_EQ(backend->ReadFlag("min"), true);
    EXPECT_EQ(backend->ReadFlag("word"), std::nullopt);
    // QSettings takes a bare comma as a list separator. Quoted, "a,b" stays one string; unquoted,
    // "1, 2" becomes a list, which is refused both as a string and as a number.
    EXPECT_EQ(backend->ReadString("quoted"), "a,b");
    EXPECT_EQ(backend->ReadString("plain"), "12");  // ini keeps no kinds: text is text
    // For text an empty value differs from a missing one, while ReadInt gives nothing for either.
    EXPECT_EQ(backend->ReadString("empty"), "");
    EXPECT_EQ(backend->ReadString("list"), std::nullopt);
    EXPECT_EQ(backend->ReadString("missing"), std::nullopt);
}

// One mistyped value used to cost the COM port, and the next Save wrote the
// built-in values over the file without keeping it.
TEST_F(QSettingsBackendTest, FileKeepsWhatItCanAndABackupOfWhatItLost) {
    const SettingsValues sample = Sample(SerialProfile());
    const QString soundPath = Path("sound");
    SettingsError error;
    ASSERT_TRUE(Save(SerialProfile(), *MakeQSettingsBackend(soundPath), sample, &error))
        << error.text;
    // The bytes of a good file; each case below changes one line of them.
    const QByteArray sound = ReadFile(soundPath);

    // What Load makes of values read in full, or of values up to a failure,
    // with the built-in values brought in.
    const auto fallen = [](SettingsValues v) {
        // What a failed set loses: presets, positions, the full keypad's check and the current
        // preset. Height, width and the COM port are not reset here and stay as far as they were
        // read. The values come in by copy, so the sample itself is not changed.
        v.presets = kDefaultPresetSizes;
        v.top = v.left = v.keyLeft = 0;
        v.keyTop = 280;
        v.keypadChecked = true;  // the basic keypad's check stays as read
        v.currentPreset = 3;
        return v;
    };
    // The sample with one edit, for cases that differ from it in a single field or two.
    const auto with = [&sample](const std::function<void(SettingsValues&)>& edit) {
        SettingsValues v = sample;
        edit(v);
        return v;
    };
    // With 99999999999 as the height the read stops at that value, so the window keeps its own
    // defaults, which then go through the fallback. The port is read all the same and must still
    // be 12.
    SettingsValues noneOfTheEight;  // what the window holds before Load
    noneOfTheEight.comId = sample.comId;

    struct Case {
        const char* name;
        // Both empty leaves the sound file as it is.
        QByteArray from, to;  // a line of the sound file and what replaces it
        // The bounds show in pairs: COM_ID=256 is taken, while 257 gives port 0 and the fallback
        // for the rest. Preset item 6 is out of range but costs only itself and becomes 3.
        SettingsValues expected;
        // Set where Load could not use something in the file, so that Save has to keep the old
        // bytes. Both keypads being shown is no such loss: the values load as they stand and no
        // copy is made.
        bool backup;
    } const cases[]{
        {"sound file", {}, {}, sample, false},
        {"height beyond 32 bits", "ApplicationHeight=351", "ApplicationHeight=99999999999",
         fallen(noneOfTheEight), true},
        {"text where a number belongs", "ApplicationPreset2Width=508",
         "ApplicationPreset2Width=wide", fallen(sample), true},
        {"preset value missing", "ApplicationPreset3Width=800\n", "", fallen(sample), true},
        {"COM_ID=COM1", "COM_ID=12", "COM_ID=COM1", fallen(with([](auto& v) { v.comId = 0; })),
         true},
        {"COM_ID=-7", "COM_ID=12", "COM_ID=-7", fallen(with([](auto& v) { v.comId = 0; })), true},
        {"COM_ID=257", "COM_ID=12", "COM_ID=257", fallen(with([](auto& v) { v.comId = 0; })), true},
        {"COM_ID=256", "COM_ID=12", "COM_ID=256", with([](auto& v) { v.comId = 256; }), false},
        {"preset item out of range", "ApplicationPresetItem=5", "ApplicationPresetItem=6",
         with([](auto& v) { v.currentPreset = 3; }), true},
        {"both keypads shown", "ApplicationKeypadVisible=0", "ApplicationKeypadVisible=1",
         with([](auto& v) { v.keypadChecked = true, v.jkeypadChecked = true; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = sound;
        if (!c.from.isEmpty()) {
            // Without this a renamed key would make replace do nothing, and the case would quietly
            // test the sound file.
            ASSERT_TRUE(text.contains(c.from));
            text.replace(c.from, c.to);
        }
        // The names hold spaces and equals signs, so a hash of the name stands in for it; each
        // case gets a path of its own.
        const QString path = Path("kept") + QString::number(qHash(QByteArray(c.name)));
        WriteFile(path, text);
        auto backend = MakeQSettingsBackend(path);
        SettingsValues loaded;
        SettingsStore(SerialProfile(), *backend).Load(loaded);
        ExpectSame(loaded, c.expected);

        // Saves with the backend that did the loading, as the program does, so what it met while
        // reading can decide on the backup.
        ASSERT_TRUE(Save(SerialProfile(), *backend, loaded, &error)) << error.text;
        EXPECT_EQ(QFile::exists(path + ".bak"), c.backup);
        if (c.backup) {
            // The copy holds the file as it was before the Save, with the damaged line in it.
            EXPECT_EQ(ReadFile(path + ".bak"), text);
        }
        // A new backend has to find the same values again: the saved file is a complete set, and
        // reading it needs no further fallback.
        SettingsValues reloaded;
        SettingsStore(SerialProfile(), *MakeQSettingsBackend(path)).Load(reloaded);
        ExpectSame(reloaded, loaded);
    }

    // A first start has nothing to lose.
    const QString fresh = Path("fresh");
    // There is no file yet, so Load brings in the built-in values and Save creates the file.
    auto backend = MakeQSettingsBackend(fresh);
    SettingsValues loaded;
    SettingsStore(SerialProfile(), *backend).Load(loaded);
    ASSERT_TRUE(Save(SerialProfile(), *backend, loaded, &error)) << error.text;
    EXPECT_FALSE(QFile::exists(fresh + ".bak"));
}

// The box said only that the settings can't be written, never why.
TEST_F(QSettingsBackendTest, UnwritablePlaceFailsWithWhereAndTheSystemsReason) {
    // A regular file used as a folder below, which gives ENOTDIR.
    WriteFile(Path("blocker"), "x");
    ASSERT_TRUE(QDir(dir_.path()).mkpath("readonly"));
    // Readable and searchable but without the write bit, so no file can be created in it.
    ASSERT_TRUE(QFile::setPermissions(Path("readonly"), QFile::ReadOwner | QFile::ExeOwner));
    // Makes a folder with the very name of the settings file, which gives EISDIR.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("taken/Linamp_232.conf"));
    const struct {
        const char* name;
        QString path;
        // The errno the system is expected to report. The long name has 300 letters, more than the
        // 255 bytes a Linux file name may have.
        int code;
        bool permissionsApply = false;  // root writes anywhere
    } cases[]{
        {"parent is a file", Path("blocker") + "/Linamp_232.conf", ENOTDIR},
        {"name too long", Path("") + QString(300, u'n') + ".conf", ENAMETOOLONG},
        {"a folder in the file's place", Path("taken/Linamp_232.conf"), EISDIR},
        {"read-only folder", Path("readonly") + "/Linamp_232.conf", EACCES, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.permissionsApply && ::geteuid() == 0) continue;  // root may write there
        SettingsError error;
        EXPECT_FALSE(
            Save(SerialProfile(), *MakeQSettingsBackend(c.path), Sample(SerialProfile()), &error));
        // The text has to name the file in full, and the reason has to be the system's own wording
        // and nothing else.
        EXPECT_NE(error.text.find(c.path.toStdString()), std::string::npos) << error.text;
        EXPECT_EQ(error.reason, std::strerror(c.code));
    }
    // Gives the write bit back, so that the temporary folder can be cleared away with whatever
    // lies in this one.
    QFile::setPermissions(Path("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(QSettingsBackendTest, CorruptFileFallsBackAndIsReplacedBySave) {
    // The bytes start with a null, so the length has to be passed along: taken as a C string they
    // would be empty. The one subtracted from sizeof is the terminator.
    static constexpr char kGarbage[] = "\x00\x01\xff\xfe[[[ ===\n\x80\x81=\x00";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[]{
        {"binary garbage", QByteArray(kGarbage, sizeof kGarbage - 1)},
        {"unclosed section", "[General\nApplicationTop=5\n"},
        {"truncated file", "[General]\nApplicationHeight=351\nApplicationLe"},
    };
    for (const auto& c : cases) {
        // Saving with the backend that loaded, and with a fresh one that read nothing.
        for (const bool loadFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (loadFirst ? ", after load" : ", save alone"));
            // Both runs of a case get a file of their own, so the second does not start from what
            // the first one saved.
            const QString path = Path(c.name) + (loadFirst ? ".loaded" : ".saved");
            WriteFile(path, c.bytes);
            auto backend = MakeQSettingsBackend(path);
            if (loadFirst) {
                SettingsValues loaded;
                SettingsStore(UsbProfile(), *backend).Load(loaded);
                // The built-in values show even where the file has a number: the unclosed section
                // is followed by ApplicationTop=5, but the set is not complete, so top is 0 and
                // not 5.
                EXPECT_EQ(loaded.top, 0);
                EXPECT_EQ(loaded.keyTop, 280);
                EXPECT_EQ(loaded.currentPreset, 3);
            }

            SettingsError error;
            // Save has to succeed on a file it can't make sense of, and the reload has to find the
            // new values with nothing left over from the old bytes.
            ASSERT_TRUE(Save(UsbProfile(), *backend, Sample(UsbProfile()), &error)) << error.text;
            SettingsValues reloaded;
            auto reader = MakeQSettingsBackend(path);
            SettingsStore(UsbProfile(), *reader).Load(reloaded);
            ExpectSame(reloaded, Sample(UsbProfile()));
        }
    }
}

// A first run: no file; the operator picks a port or an ID and a preset and
// closes with any keypad shown or none. The next start must know them.
TEST_F(QSettingsBackendTest, FirstRunSaveIsACompleteSet) {
    // Which keypad is on the screen at the close. The number of the value goes into the file name
    // and the trace, so all six runs have their own file.
    enum class Shown { None, Full, Basic };
    for (const auto* profile : {&UsbProfile(), &SerialProfile()}) {
        for (const Shown shown : {Shown::None, Shown::Full, Shown::Basic}) {
            SCOPED_TRACE(std::string(profile->programName) + " keypad " +
                         std::to_string(static_cast<int>(shown)));
            const QString path = Path(profile->programName.data()) +
                                 QString::number(static_cast<int>(shown));
            auto backend = MakeQSettingsBackend(path);
            SettingsValues v;
            // Starts from what Load makes of no file at all, as the program does, and the
            // operator's choices go on top.
            SettingsStore(*profile, *backend).Load(v);
            v.comId = profile->link == LinkKind::Serial ? 5 : 0;
            v.ftdiIdString = profile->link == LinkKind::Usb ? "AB12" : "";
            v.ftdiIdEnable = profile->link == LinkKind::Usb;
            v.currentPreset = 5;
            v.keypadChecked = shown == Shown::Full;
            v.jkeypadChecked = shown == Shown::Basic;
            // Top first, then left, so keyTop is expected to be 333.
            const KeypadPlace place{333, 44};
            SettingsError error;
            // At most one place is given: the first argument is for the full keypad, the second
            // for the basic one. With none shown both are empty, and there is no stored file to
            // take a place from either.
            ASSERT_TRUE(SettingsStore(*profile, *backend)
                            .Save(v, shown == Shown::Full ? std::optional(place) : std::nullopt,
                                  shown == Shown::Basic ? std::optional(place) : std::nullopt,
                                  &error))
                << error.text;

            SettingsValues next;
            SettingsStore(*profile, *MakeQSettingsBackend(path)).Load(next);
            EXPECT_EQ(next.comId, v.comId);
            EXPECT_EQ(next.ftdiIdString, v.ftdiIdString);
            EXPECT_EQ(next.currentPreset, 5);
            // With no keypad shown the built-in top has to come back. If a place were missing from
            // the file, the set would be incomplete and the next start would fall back, losing
            // preset 5.
            EXPECT_EQ(next.keyTop, shown == Shown::None ? kBuiltInKeyTop : 333);
        }
    }
}

// One line QSettings can't read used to cost every value, and the next Save
// deleted the file.
TEST_F(QSettingsBackendTest, DamagedLineKeepsTheOtherValuesAndABackup) {
    const SettingsValues sample = Sample(SerialProfile());
    const QString good = Path("good");
    SettingsError error;
    ASSERT_TRUE(Save(SerialProfile(), *MakeQSettingsBackend(good), sample, &error)) << error.text;
    const QByteArray text = ReadFile(good);
    // A bracket line that opens no section ("[[[", "[General") is one more line
    // that can't be read: the lines after it used to be lost with it.
    const QByteArray bad[] = {"junk", "# note", "\xff\xfe", "[[[", "[General"};
    for (const QByteArray& line : bad) {
        SCOPED_TRACE(line.toStdString());
        QByteArray damaged = text;
        // The line goes in right before a key that is needed, so values lie both before and after
        // the damage.
        damaged.insert(damaged.indexOf("ApplicationKeypadLeft"), line + "\n");
        const QString path = Path("damaged") + QString::number(qHash(line));
        WriteFile(path, damaged);
        auto backend = MakeQSettingsBackend(path);
        SettingsValues loaded;
        SettingsStore(SerialProfile(), *backend).Load(loaded);
        // Unlike a value that can't be used, a line that can't be read brings in no built-in
        // values: all of the sample is expected.
        ExpectSame(loaded, sample);

        ASSERT_TRUE(Save(SerialProfile(), *backend, loaded, &error)) << error.text;
        // Nothing of the values was lost, yet the file is still kept, because Save would drop the
        // unreadable line.
        EXPECT_EQ(ReadFile(path + ".bak"), damaged);
        SettingsValues reloaded;
        SettingsStore(SerialProfile(), *MakeQSettingsBackend(path)).Load(reloaded);
        ExpectSame(reloaded, loaded);
    }
}

// The program's own file, found from the environment as the system gives it.
// A stray "[[[" before COM_ID cost the port; a negative preset was taken and
// saved back squashed; a home folder named in Latin-1 had its settings
// ignored and a new tree written under a mangled name.
TEST_F(QSettingsBackendTest, ProgramFileKeepsWhatItCanAndIsSavedInPlace) {
    const SettingsValues sample = Sample(SerialProfile());
    const QString model = Path("model");
    SettingsError saveError;
    ASSERT_TRUE(Save(SerialProfile(), *MakeQSettingsBackend(model), sample, &saveError))
        << saveError.text;
    // Written through a plain path, then copied to each case's own place, so every case starts
    // from the same bytes.
    const QByteArray sound = ReadFile(model);
    const auto fallen = [](SettingsValues v) {  // the built-ins over all but the port
        v.presets = kDefaultPresetSizes;
        v.top = v.left = v.keyLeft = 0;
        v.keyTop = kBuiltInKeyTop;
        v.keypadChecked = true;  // the basic keypad's check stays as read
        v.currentPreset = kBuiltInCurrentPreset;
        return v;
    };
    // Paths are kept as bytes from here on. A QString could not carry the Latin-1 name below
    // through and back.
    const QByteArray root = QFile::encodeName(dir_.path());
    const QByteArray latin1 = root + "/caf\xe9";  // "café" in Latin-1: no UTF-8
    // The name that comes out if the Latin-1 byte is decoded as UTF-8 and encoded again: it turns
    // into the replacement character, three bytes long. Nothing may be created there.
    const QByteArray mangled = root + "/caf\xef\xbf\xbd";

    enum class Env { ConfigHome, Home };
    struct Case {
        const char* name;
        QByteArray home;  // XDG_CONFIG_HOME, or HOME (XDG_CONFIG_HOME unset)
        Env env;
        // Empty in the row that only tests the folder's name; the file then has to survive a Load
        // and a Save unchanged.
        QByteArray from, to;  // a line of the sound file and what replaces it
        SettingsValues expected;
        bool backup;
    } const cases[]{
        {"stray line before COM_ID", root + "/stray", Env::ConfigHome,
         "COM_ID=", "[[[\nCOM_ID=", sample, true},
        {"negative preset height", root + "/negative", Env::ConfigHome,
         "ApplicationPreset3Height=300", "ApplicationPreset3Height=-283", fallen(sample), true},
        {"preset width above the maximum", root + "/wide", Env::ConfigHome,
         "ApplicationPreset3Width=800", "ApplicationPreset3Width=32768", fallen(sample), true},
        {"config home not UTF-8", latin1 + "-xdg", Env::ConfigHome, {}, {}, sample, false},
        {"home not UTF-8, a stray line", latin1 + "-home", Env::Home,
         "COM_ID=", "[[[\nCOM_ID=", sample, true},
    };
    // Taken before the loop, since every case overwrites at least one of the two.
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME"), oldHome = qgetenv("HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without XDG_CONFIG_HOME the settings belong in .config under the home folder.
        const QByteArray config = c.env == Env::Home ? c.home + "/.config" : c.home;
        const std::string dir = (config + "/Kavro").toStdString();
        const std::string file = dir + "/Linamp_232.conf";
        // The folder and the file are made with the standard library, which passes the bytes of
        // the name on as they are.
        std::filesystem::create_directories(dir);
        QByteArray text = sound;
        if (!c.from.isEmpty()) {
            ASSERT_TRUE(text.contains(c.from));
            text.replace(c.from, c.to);
        }
        {
            // The braces close the stream, so the file is complete before the backend reads it.
            std::ofstream out(file, std::ios::binary);
            out.write(text.constData(), text.size());
            ASSERT_TRUE(out.good());
        }
        if (c.env == Env::Home) {
            // HOME counts only while XDG_CONFIG_HOME is unset, and the test environment has set
            // it.
            qunsetenv("XDG_CONFIG_HOME");
            qputenv("HOME", c.home);
        } else {
            qputenv("XDG_CONFIG_HOME", c.home);
        }

        // Made from the profile and not from a path, so it looks up the place in the environment;
        // the variables have to be set before this.
        auto backend = MakeQSettingsBackend(SerialProfile());
        SettingsValues loaded;
        SettingsStore(SerialProfile(), *backend).Load(loaded);
        ExpectSame(loaded, c.expected);
        SettingsError error;
        ASSERT_TRUE(Save(SerialProfile(), *backend, loaded, &error)) << error.text;

        // Put back as soon as the last Save is done. The checks below use full paths and no longer
        // depend on the environment, but the next case and the later tests do.
        qputenv("XDG_CONFIG_HOME", oldXdg);
        qputenv("HOME", oldHome);
        std::ifstream backup(file + ".bak", std::ios::binary);
        EXPECT_EQ(backup.is_open(), c.backup);
        if (c.backup) {
            // Compared as bytes, with the stray line or the bad number still in them.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), text.toStdString());
        }
        // Saved back where it was read: the same file holds what a reload finds.
        const std::string saved = [&file] {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        // In every case the port must be in the file itself, even where the other values fell back
        // to the built-in ones.
        EXPECT_NE(saved.find("COM_ID=12\n"), std::string::npos) << saved;
        if (c.from.isEmpty()) {
            // With nothing wrong in the file, saving what was loaded gives back the same bytes.
            EXPECT_EQ(saved, text.toStdString());
        }
        SettingsValues reloaded;
        SettingsStore(SerialProfile(), *MakeQSettingsBackend(file)).Load(reloaded);
        ExpectSame(reloaded, loaded);
        // The two endings are those of the cases with a Latin-1 name, one for each variable.
        EXPECT_FALSE(std::filesystem::exists(mangled.toStdString() + "-xdg"));
        EXPECT_FALSE(std::filesystem::exists(mangled.toStdString() + "-home"));
    }
}

// Save leaves the keypad place to the stored file while no keypad is shown.
// Replacing a damaged file used to drop it, and the next Load stopped there,
// before the COM port.
TEST_F(QSettingsBackendTest, ReplacedDamagedFileKeepsWhatSaveLeavesToIt) {
    const SettingsValues sample = Sample(SerialProfile());
    const QString path = Path("damaged_hidden");
    SettingsError error;
    ASSERT_TRUE(Save(SerialProfile(), *MakeQSettingsBackend(path), sample, &error)) << error.text;
    // One unreadable line at the end is enough to make the next Save replace the file and not just
    // update it.
    WriteFile(path, ReadFile(path) + "junk\n");

    auto backend = MakeQSettingsBackend(path);
    SettingsValues loaded;
    SettingsStore(SerialProfile(), *backend).Load(loaded);
    // With both hidden there is no place to pass to Save, so the keypad's place can only come from
    // the old file.
    loaded.keypadChecked = loaded.jkeypadChecked = false;
    ASSERT_TRUE(
        SettingsStore(SerialProfile(), *backend).Save(loaded, std::nullopt, std::nullopt, &error))
        << error.text;
    SettingsValues reloaded;
    SettingsStore(SerialProfile(), *MakeQSettingsBackend(path)).Load(reloaded);
    ExpectSame(reloaded, loaded);
    // 391 from the old file and not the built-in 280; the port after it shows that the Load did
    // not stop at the keypad's place.
    EXPECT_EQ(reloaded.keyTop, sample.keyTop);
    EXPECT_EQ(reloaded.comId, sample.comId);
}

// Salvaged lines are read together for speed; one that QSettings would run
// on into the next must not swallow it, nor make QSettings warn.
TEST_F(QSettingsBackendTest, SalvagedLineNeverSwallowsTheNext) {
    // Static because the handler must be a plain function pointer: a lambda that captured the
    // counter could not be turned into one.
    static int warnings = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++warnings; });
    // Each of these could run on past its end: a quote that is never closed, a backslash that
    // continues the line, and a carriage return, which can end a line by itself.
    const QByteArray openers[] = {"ApplicationTop=\"x", "ApplicationTop=x\\",
                                  "ApplicationTop=1\r[Other]", "ApplicationTop=1\r=2"};
    for (const QByteArray& opener : openers) {
        SCOPED_TRACE(opener.toStdString());
        const QString path = Path("runon") + QString::number(qHash(opener));
        // The junk line makes the file damaged, so that its lines are salvaged at all; the value
        // after the opener is the one at risk.
        WriteFile(path, "[General]\njunk\n" + opener + "\nApplicationLeft=7\n");
        auto backend = MakeQSettingsBackend(path);
        EXPECT_EQ(backend->ReadInt("ApplicationLeft"), 7);
    }
    // The handler holds for the whole process. Only EXPECT is used in between, so a failed check
    // does not skip this.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 0) << "a damaged file is read without noise";
}

// Lines that can run on are read apart from the rest; a key given on both
// kinds of line still takes its last value in the file.
TEST_F(QSettingsBackendTest, SalvagedValuesKeepFileOrder) {
    const QString path = Path("mixed");
    // The quoted values are the ones that can run on. Height has the plain value last and Width
    // the quoted one, so neither kind may simply win over the other: 5 and 7 are expected. Top is
    // given twice as plain lines with a quoted line between them.
    WriteFile(path,
              "[General]\njunk\n"
              "ApplicationTop=1\nApplicationLeft=\"2\"\nApplicationTop=3\n"
              "ApplicationHeight=\"4\"\nApplicationHeight=5\n"
              "ApplicationWidth=6\nApplicationWidth=\"7\"\n");
    auto backend = MakeQSettingsBackend(path);
    EXPECT_EQ(backend->ReadInt("ApplicationTop"), 3);
    EXPECT_EQ(backend->ReadInt("ApplicationLeft"), 2);
    EXPECT_EQ(backend->ReadInt("ApplicationHeight"), 5);
    EXPECT_EQ(backend->ReadInt("ApplicationWidth"), 7);
}

// The cap counts bytes. In the second file 30 letters and a two-byte character make 32, so a cut
// at 31 would split the character; it goes as a whole and leaves 30. The B after it does not move
// up into the free place.
TEST_F(QSettingsBackendTest, IdStringIsCappedAt31Characters) {
    const QString path = Path("long_id");
    WriteFile(path, "[General]\nFTDI_ID_String=" + QByteArray(40, 'A') + "\n");
    // The same values are loaded into twice, so the second result also shows that a shorter string
    // replaces the longer one.
    SettingsValues v;
    SettingsStore(UsbProfile(), *MakeQSettingsBackend(path)).Load(v);
    EXPECT_EQ(v.ftdiIdString, std::string(31, 'A'));

    // 30 letters and a two-byte character: the cut drops the whole character,
    // never half of it.
    WriteFile(path, "[General]\nFTDI_ID_String=" + QByteArray(30, 'A') + "\xc3\xa9" "B\n");
    SettingsStore(UsbProfile(), *MakeQSettingsBackend(path)).Load(v);
    EXPECT_EQ(v.ftdiIdString, std::string(30, 'A'));
}

TEST_F(QSettingsBackendTest, ProgramPlaceIsPerProgramUnderTheConfigHome) {
    for (const auto* profile : {&UsbProfile(), &SerialProfile()}) {
        SCOPED_TRACE(profile->programName);
        SettingsError error;
        ASSERT_TRUE(Save(*profile, *MakeQSettingsBackend(*profile), Sample(*profile), &error));
        // Path() reads the variable anew, so this relies on every test before it having put
        // XDG_CONFIG_HOME back.
        const QString file = ConfigHome::Path() + "/Kavro/" +
                             QString::fromUtf8(profile->programName.data()) + ".conf";
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        // A second backend made from the profile has to arrive at the same file without being told
        // its path.
        SettingsValues loaded;
        SettingsStore(*profile, *MakeQSettingsBackend(*profile)).Load(loaded);
        ExpectSame(loaded, Sample(*profile));
    }
}

}  // namespace
}  // namespace linamp
