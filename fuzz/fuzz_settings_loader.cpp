// Arbitrary settings-file text through the loader of either program. What
// Load makes of it must be a value set that survives Save and a reload
// unchanged, and whose sizes the screen fitting brings within the screens.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/QSettingsBackend.h"
#include "settings/ScreenFit.h"
#include "settings/SettingsStore.h"

namespace {

using namespace linamp;

// Writes the input to a settings file, loads it, checks the ranges of the result, saves it to a
// second file and compares what that one loads as. The first input byte picks the program profile
// and the rest is the file's text. A broken expectation traps, which the fuzzer reports as a
// crash. This comparison defines what surviving the round trip means: a field missing here could
// be lost by Save without notice. Screen fitting then runs on a copy of the loaded values.
bool operator==(const SettingsValues& a, const SettingsValues& b) {
    return a.ftdiIdString == b.ftdiIdString && a.ftdiIdEnable == b.ftdiIdEnable &&
           a.top == b.top && a.left == b.left && a.height == b.height && a.width == b.width &&
           a.keyTop == b.keyTop && a.keyLeft == b.keyLeft && a.keypadChecked == b.keypadChecked &&
           a.jkeypadChecked == b.jkeypadChecked && a.presets == b.presets &&
           a.currentPreset == b.currentPreset && a.comId == b.comId &&
           a.packageKeyDefault == b.packageKeyDefault &&
           a.packageKeyConstant == b.packageKeyConstant && a.webEnabled == b.webEnabled &&
           a.webAddress == b.webAddress && a.webPort == b.webPort;
}

// Made once per process; the process id in the name keeps fuzzers running side by side out of each
// other's files.
const QString& WorkDir() {
    static const QString dir = [] {
        // Memory-backed where there is one: every Save syncs to disk.
        const char* base = std::getenv("LINAMP_FUZZ_DIR");
        if (!base) base = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
        QString d = QStringLiteral("%1/linamp-fuzz-settings-%2")
                        .arg(base)
                        .arg(static_cast<qint64>(getpid()));
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

// Each call builds its own backend and store and drops both on return, so only the values are
// carried from one load to the next.
SettingsValues LoadFrom(const ProgramProfile& profile, const QString& path) {
    auto backend = MakeQSettingsBackend(path);
    SettingsStore store(profile, *backend);
    SettingsValues v;
    store.Load(v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The profile byte must exist; an input of just that byte gives an empty settings file.
    if (size < 1) return 0;
    const ProgramProfile& profile = (data[0] & 1) ? SerialProfile() : UsbProfile();
    // New names each time: QSettings caches what it parsed per path, and a
    // cached file no longer reports itself damaged.
    static unsigned long run = 0;
    ++run;
    const QString damaged = WorkDir() + QStringLiteral("/in%1.conf").arg(run);
    const QString rewritten = WorkDir() + QStringLiteral("/out%1.conf").arg(run);
    // Runs on a normal return only. A trap ends the process without destructors, so the files of a
    // failing run stay behind.
    struct Cleanup {
        QString a, b;
        ~Cleanup() {
            QFile::remove(a);
            QFile::remove(b);
            QFile::remove(a + QStringLiteral(".bak"));
        }
    } cleanup{damaged, rewritten};
    {
        // The inner scope closes the file, which flushes it, before the loader opens it by name.
        QFile f(damaged);
        if (!f.open(QFile::WriteOnly | QFile::Truncate)) __builtin_trap();
        f.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }

    const SettingsValues loaded = LoadFrom(profile, damaged);
    if (loaded.ftdiIdString.size() > kMaxFtdiIdLength) __builtin_trap();
    if (loaded.packageKeyDefault < 0 || loaded.packageKeyDefault > 255) __builtin_trap();
    if (loaded.comId < 0 || loaded.comId > kMaxComId) __builtin_trap();
    if (!IsListenAddress(loaded.webAddress)) __builtin_trap();
    if (loaded.webPort < 0 || loaded.webPort > kMaxWebPort) __builtin_trap();
    // Each side is judged against the window minimum and the built-in size of the same preset
    // slot, so the accepted range can differ from slot to slot.
    for (int i = 0; i < kPresetCount; ++i) {
        const PresetSize& builtIn = kDefaultPresetSizes[i];
        if (!PresetSideInRange(loaded.presets[i].height, kMinWindowHeight, builtIn.height) ||
            !PresetSideInRange(loaded.presets[i].width, kMinWindowWidth, builtIn.width))
            __builtin_trap();
    }

    {
        // Scoped so that store and backend are gone before the second file is read back.
        auto backend = MakeQSettingsBackend(rewritten);
        SettingsStore store(profile, *backend);
        // The keypad place is passed only if the keypad is checked. The comparison after the
        // reload covers keyTop and keyLeft in both cases.
        const std::optional<KeypadPlace> full =
            loaded.keypadChecked ? std::optional(KeypadPlace{loaded.keyTop, loaded.keyLeft})
                                 : std::nullopt;
        SettingsError error;
        if (!store.Save(loaded, full, std::nullopt, &error)) __builtin_trap();
    }
    if (!(LoadFrom(profile, rewritten) == loaded)) __builtin_trap();

    SettingsValues fitted = loaded;
    // Two screens side by side: the second begins at x = 1920, where the first ends, and is
    // smaller both ways.
    const std::vector<ScreenArea> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    FitToScreens(fitted, screens);
    if (!(fitted.presets == loaded.presets)) __builtin_trap();  // stored sizes stay
    for (const auto& p : fitted.presets) {
        const WindowFit fit = FitWindow(fitted.top, fitted.left, p, kFrameEstimate, screens);
        // Room is the larger screen less the frame, so the bound holds whichever screen the fit
        // picks. Borders of 8 left and right, for example, would leave 1904 of 1920.
        const int roomWidth = 1920 - kFrameEstimate.left - kFrameEstimate.right;
        const int roomHeight = 1080 - kFrameEstimate.top - kFrameEstimate.bottom;
        if (fit.size.width > roomWidth || fit.size.height > roomHeight) __builtin_trap();
    }
    return 0;
}
