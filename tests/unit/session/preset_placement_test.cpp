// The presets and the main window's stored place, for both programs, over
// both ways a front end sizes its window: frame included (Win32) and without
// the window manager's frame, which it measures (Qt).
#include <gtest/gtest.h>

#include "FakeSettingsBackend.h"
#include "session/PresetPlacement.h"

namespace linamp {
namespace {

const std::vector<ScreenArea> kDesk{{0, 0, 3840, 2160}};

struct Rig {
    const char* what;
    FrameMargins frame;  // what the toolkit leaves out of the sizes it sets
    FrameMargins fit{};  // assumed while fitting until a frame is measured
};
// Frame numbers unlike any default, and uneven, so a side mixed up shows.
constexpr Rig kRigs[] = {{"outer sizes", {}}, {"framed by the desktop", {4, 30, 5, 6}}};
const ProgramProfile* const kPrograms[] = {&UsbProfile(), &SerialProfile()};

// A stored set as the program wrote it, read back by the program's store.
SettingsValues Stored(const ProgramProfile& p) {
    SettingsValues v;
    v.top = 40;
    v.left = 70;
    v.height = 310;
    v.width = 720;
    v.keyTop = 500;
    v.keyLeft = 90;
    v.keypadChecked = true;
    v.presets = {{{200, 300}, {240, 560}, {310, 720}, {400, 1100}, {600, 1700}}};
    v.currentPreset = 2;
    FakeSettingsBackend backend;
    SettingsStore store(p, backend);
    SettingsError error;
    EXPECT_TRUE(store.Save(v, std::nullopt, std::nullopt, &error));
    SettingsValues loaded;
    store.Load(loaded);
    EXPECT_FALSE(loaded.presetsUnframed);
    return loaded;
}

// The window as the toolkit shows it, after it set `g` at (left, top).
struct Window {
    int left = 70, top = 40;
    PresetSize size{};

    void Take(const WindowGeometry& g) {
        if (g.moveTo) left = g.moveTo->x, top = g.moveTo->y;
        size = g.size;
    }
    MainWindowState State() const { return MainWindowState::Normal(left, top, size); }
};

PresetSize Own(PresetSize outer, const FrameMargins& f) {
    return {outer.height - f.top - f.bottom, outer.width - f.left - f.right};
}

struct Started {
    SettingsValues settings;
    PresetPlacement presets;
    Window window;

    Started(const ProgramProfile& p, const Rig& rig, std::vector<ScreenArea> screens = kDesk)
        : settings(Stored(p)), presets(settings, rig.frame, rig.fit) {
        Apply(presets.Start(screens));
        presets.Select(settings.currentPreset, window.State());
    }
    void Apply(const WindowGeometry& g) {
        window.Take(g);
        presets.Applied(window.State());
    }
    // The operator drags the frame to this outer size.
    void Drag(PresetSize outer, const FrameMargins& f) {
        window.size = Own(outer, f);
        presets.Resized(window.State());
    }
};

TEST(PresetPlacement, PresetsComeBackAsTheyWereAndFollowTheWindowsSize) {
    for (const ProgramProfile* p : kPrograms)
        for (const Rig& rig : kRigs) {
            SCOPED_TRACE(testing::Message() << p->programName << ", " << rig.what);
            Started s(*p, rig);
            const FrameMargins& f = rig.frame;
            EXPECT_EQ(s.window.size, Own({240, 560}, f)) << "the stored preset 2, frame and all";
            EXPECT_EQ(s.presets.Outer(s.window.State()), (FrameRect{70, 40, 560, 240}));
            EXPECT_EQ(s.settings.presets[1], (PresetSize{240, 560})) << "no pixel gained or lost";

            s.Drag({260, 610}, f);  // by hand: preset 2 takes it
            EXPECT_EQ(s.settings.presets[1], (PresetSize{260, 610}));
            s.Apply(s.presets.Recall(1, s.window.State(), kDesk));
            s.presets.Select(1, s.window.State());
            EXPECT_EQ(s.window.size, Own({200, 300}, f));
            s.Apply(s.presets.Recall(2, s.window.State(), kDesk));
            s.presets.Select(2, s.window.State());
            EXPECT_EQ(s.window.size, Own({260, 610}, f)) << "F2 brings back the hand-made size";

            // Ctrl+F4 with preset 2 current: 2 takes the built-in size.
            s.Apply(s.presets.ApplyBuiltIn(4, s.window.State(), kDesk));
            s.presets.Resized(s.window.State());
            EXPECT_EQ(s.presets.Current(), 2);
            EXPECT_EQ(s.settings.presets[1], (PresetSize{351, 1000}));
            EXPECT_EQ(s.settings.presets[3], (PresetSize{400, 1100})) << "preset 4 untouched";

            // Ctrl+F1: below the least size, raised to it, and kept so.
            s.Apply(s.presets.ApplyBuiltIn(1, s.window.State(), kDesk));
            s.presets.Resized(s.window.State());
            EXPECT_EQ(s.window.size, Own({146, 263}, f));
            EXPECT_EQ(s.settings.presets[1], (PresetSize{146, 263}));

            for (int outside : {0, 6}) {
                s.presets.Select(outside, s.window.State());
                EXPECT_EQ(s.presets.Current(), 2) << outside;
            }
        }
}

TEST(PresetPlacement, AWindowWhoseTitleIsOnNoScreenStartsOnThePrimary) {
    const std::vector<ScreenArea> desk{{100, 50, 1920, 1040}, {2020, 0, 1280, 1024}};
    const struct {
        const char* what;
        ScreenPoint stored, start;
    } cases[] = {
        {"on the second screen", {2500, 300}, {2500, 300}},
        {"beyond every screen", {5000, 5000}, {100, 50}},
        {"a minimised window's place", {-32000, -32000}, {100, 50}},
    };
    for (const ProgramProfile* p : kPrograms)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << p->programName << ", " << c.what);
            SettingsValues v = Stored(*p);
            v.left = c.stored.x;
            v.top = c.stored.y;
            const WindowGeometry start = PresetPlacement(v, {}).Start(desk);
            EXPECT_EQ(start.moveTo, c.start);
            EXPECT_EQ(start.size, (PresetSize{240, 560})) << "preset 2, the current one";
        }
}

// A laptop after the docked monitor: the window fits the smaller screen,
// frame included, and moves onto it; the preset waits for a bigger screen.
TEST(PresetPlacement, ASizeFittedToTheScreenRedefinesNoPreset) {
    const std::vector<ScreenArea> laptop{{0, 0, 1280, 400}};
    for (const ProgramProfile* p : kPrograms)
        for (const Rig& rig : kRigs) {
            SCOPED_TRACE(testing::Message() << p->programName << ", " << rig.what);
            Started s(*p, rig, laptop);
            const FrameMargins& f = rig.frame;
            s.window.left = 400;
            s.Apply(s.presets.Recall(5, s.window.State(), laptop));
            s.presets.Select(5, s.window.State());
            const FrameRect outer = s.presets.Outer(s.window.State());
            EXPECT_EQ(outer, (FrameRect{0, 0, 1280, 400}));
            s.presets.Resized(s.window.State());  // the paint after it
            EXPECT_EQ(s.settings.presets[4], (PresetSize{600, 1700}));

            s.Drag({380, 1200}, f);  // a size of the operator's own counts
            EXPECT_EQ(s.settings.presets[4], (PresetSize{380, 1200}));
        }
}

// The window takes its real frame only after it is shown, and is taken as
// frameless until then (a desktop may never frame it): it keeps its outer
// size through the frame, so the preset stays, whether it was given the size
// or the operator made it; a maximised one is left alone.
TEST(PresetPlacement, AFrameKnownLateCostsNoPresetAPixel) {
    const FrameMargins real{1, 22, 1, 1};
    const Rig unframed{"not framed yet", {}, {8, 48, 8, 8}};
    for (const ProgramProfile* p : kPrograms) {
        SCOPED_TRACE(p->programName);
        const struct {
            const char* what;
            std::optional<PresetSize> drag;
        } cases[] = {{"as given", std::nullopt}, {"sized by hand", PresetSize{300, 650}}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Started s(*p, unframed);
            EXPECT_EQ(s.window.size, (PresetSize{240, 560})) << "no frame yet";
            if (c.drag) s.Drag(*c.drag, unframed.frame);
            const PresetSize outer = c.drag.value_or(PresetSize{240, 560});
            const auto again = s.presets.FrameMeasured(real, s.window.State(), kDesk);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(again->size, Own(outer, real));
            EXPECT_FALSE(again->moveTo) << "a size that fits moves nothing";
            s.Apply(*again);
            s.presets.Resized(s.window.State());
            EXPECT_EQ(s.settings.presets[1], outer);
            EXPECT_FALSE(s.presets.FrameMeasured(real, s.window.State(), kDesk)) << "no change";
        }
        Started big(*p, unframed);
        MainWindowState maximised = big.window.State();
        maximised.maximised = true;
        maximised.size = {1040, 1920};
        EXPECT_FALSE(big.presets.FrameMeasured(real, maximised, kDesk));
        big.presets.Resized(maximised);
        EXPECT_EQ(big.settings.presets[1], (PresetSize{240, 560}));

        // On a small screen: fitted with the frame assumed, then with the
        // real one; the preset waits for a bigger screen all along.
        const std::vector<ScreenArea> laptop{{0, 0, 1280, 400}};
        Started small(*p, unframed, laptop);
        small.Apply(small.presets.Recall(5, small.window.State(), laptop));
        small.presets.Select(5, small.window.State());
        EXPECT_EQ(small.window.size, (PresetSize{400 - 56, 1280 - 16}));
        const auto refit = small.presets.FrameMeasured(real, small.window.State(), laptop);
        ASSERT_TRUE(refit.has_value());
        EXPECT_EQ(refit->size, (PresetSize{400 - 23, 1280 - 2}));
        small.Apply(*refit);
        small.presets.Resized(small.window.State());
        EXPECT_EQ(small.settings.presets[4], (PresetSize{600, 1700}));
    }
}

// A minimised window is a taskbar button of the system's size at its own far
// place, a maximised one the whole screen: neither is a size of the
// operator's, and a close then stores the place the window comes back to.
TEST(PresetPlacement, AMinimisedOrMaximisedWindowKeepsPresetsAndTheStoredPlace) {
    struct Case {
        const char* what;
        MainWindowState shown;
    };
    for (const ProgramProfile* p : kPrograms)
        for (const Rig& rig : kRigs) {
            Started probe(*p, rig);
            const PresetSize own = probe.window.size;
            const Case cases[] = {
                {"minimised", {-32000, -32000, {24, 160}, true, false, 70, 40, own}},
                {"maximised", {-4, -4, {1048, 1928}, false, true, 70, 40, own}},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << p->programName << ", " << rig.what << ", " << c.what);
                Started s(*p, rig);
                s.presets.Resized(c.shown);
                EXPECT_EQ(s.settings.presets[1], (PresetSize{240, 560}));
                s.presets.Closing(c.shown);
                EXPECT_EQ(s.settings.presets[1], (PresetSize{240, 560}));
                EXPECT_EQ((FrameRect{s.settings.left, s.settings.top, s.settings.width,
                                     s.settings.height}),
                          (FrameRect{70, 40, 560, 240}));
                EXPECT_EQ(s.settings.currentPreset, 2);
            }
        }
}

TEST(PresetPlacement, ACloseStoresTheWindowsOuterRectangle) {
    for (const ProgramProfile* p : kPrograms)
        for (const Rig& rig : kRigs) {
            SCOPED_TRACE(testing::Message() << p->programName << ", " << rig.what);
            Started s(*p, rig);
            s.window.left = 123;
            s.window.top = 45;
            s.Drag({270, 640}, rig.frame);
            s.presets.Closing(s.window.State());
            EXPECT_EQ(
                (FrameRect{s.settings.left, s.settings.top, s.settings.width, s.settings.height}),
                (FrameRect{123, 45, 640, 270}));
            EXPECT_EQ(s.settings.presets[1], (PresetSize{270, 640}));
        }
}

// Linux files of versions that stored the window's own sizes: every window
// keeps the size it had, and the set is stored frame included from then on.
TEST(PresetPlacement, PresetsStoredWithoutTheFrameGainItOnce) {
    const FrameMargins real{2, 27, 3, 4};
    const struct {
        const char* what;
        bool framed;  // the frame became known before the close
    } cases[] = {{"framed", true}, {"never framed", false}};
    for (const ProgramProfile* p : kPrograms)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << p->programName << ", " << c.what);
            SettingsValues settings = Stored(*p);
            settings.presetsUnframed = true;
            settings.presets[0] = kDefaultPresetSizes[0];  // never used
            PresetPlacement presets(settings, {}, {8, 48, 8, 8});
            Window window;
            window.Take(presets.Recall(2, window.State(), kDesk));
            presets.Applied(window.State());
            presets.Select(2, window.State());
            EXPECT_EQ(window.size, (PresetSize{240, 560})) << "the size it had";
            FrameMargins frame{};  // never framed: none
            if (c.framed) {
                EXPECT_FALSE(presets.FrameMeasured(real, window.State(), kDesk));
                frame = real;
                EXPECT_FALSE(settings.presetsUnframed);
                EXPECT_EQ(settings.presets[4], (PresetSize{600 + 31, 1700 + 5}));
                presets.Resized(window.State());
            }
            presets.Closing(window.State());
            EXPECT_FALSE(settings.presetsUnframed);
            const PresetSize grown{240 + frame.top + frame.bottom, 560 + frame.left + frame.right};
            EXPECT_EQ(settings.presets[1], grown);
            EXPECT_EQ(settings.presets[0], kDefaultPresetSizes[0]) << "the built-in size as it is";
            EXPECT_EQ(settings.height, grown.height);

            // The next start: the same window again.
            PresetPlacement next(settings, frame);
            Window again;
            again.Take(next.Recall(2, again.State(), kDesk));
            EXPECT_EQ(again.size, (PresetSize{240, 560}));
        }
}

// Presets are kept at 100 % and shown at the density of the window's screen:
// the built-in ones and the operator's alike, at every density.
TEST(PresetPlacement, PresetsAreKeptAtOneHundredPercentAndShownAtTheScreensDensity) {
    const int dpis[] = {96, 120, 144, 192};
    for (const Rig& rig : kRigs)
        for (int dpi : dpis) {
            SCOPED_TRACE(testing::Message() << rig.what << ", " << dpi << " dpi");
            auto at = [dpi](PresetSize stored) {
                return PresetSize{(stored.height * dpi + 48) / 96, (stored.width * dpi + 48) / 96};
            };
            SettingsValues settings = Stored(SerialProfile());
            PresetPlacement presets(settings, rig.frame, rig.fit);
            presets.SetDpi(dpi);
            Window window;
            auto apply = [&](const WindowGeometry& g) {
                window.Take(g);
                presets.Applied(window.State());
            };
            apply(presets.Start(kDesk));
            presets.Select(settings.currentPreset, window.State());
            EXPECT_EQ(window.size, Own(at({240, 560}), rig.frame)) << "preset 2 at start";

            apply(presets.Recall(3, window.State(), kDesk));
            presets.Select(3, window.State());
            EXPECT_EQ(window.size, Own(at({310, 720}), rig.frame));
            apply(presets.ApplyBuiltIn(4, window.State(), kDesk));
            presets.Resized(window.State());
            EXPECT_EQ(window.size, Own(at(kDefaultPresetSizes[3]), rig.frame));
            EXPECT_EQ(settings.presets[2], kDefaultPresetSizes[3]) << "kept at 100 %";

            // Dragged by hand to an outer size of this screen.
            window.size = Own(at({300, 700}), rig.frame);
            presets.Resized(window.State());
            EXPECT_EQ(settings.presets[2], (PresetSize{300, 700}));
            apply(presets.Recall(2, window.State(), kDesk));
            presets.Select(2, window.State());
            apply(presets.Recall(3, window.State(), kDesk));
            EXPECT_EQ(window.size, Own(at({300, 700}), rig.frame)) << "the hand-made size again";

            window.left = 1234;  // places are the screen's own pixels
            presets.Closing(window.State());
            EXPECT_EQ((PresetSize{settings.height, settings.width}), (PresetSize{300, 700}));
            EXPECT_EQ(settings.left, 1234);
        }
}

// Moved to a screen of another density, the window takes the size the system
// suggests, and every preset keeps its size; a later drag there is kept at
// 100 % again.
TEST(PresetPlacement, ADensityChangeKeepsThePresets) {
    SettingsValues settings = Stored(UsbProfile());
    PresetPlacement presets(settings, {});
    Window window;
    window.Take(presets.Start(kDesk));
    presets.Applied(window.State());
    presets.Select(settings.currentPreset, window.State());
    ASSERT_EQ(window.size, (PresetSize{240, 560}));

    presets.DpiChanging(144);
    window.size = {361, 839};  // the system's suggestion, a pixel off the exact 1.5 times
    presets.Resized(window.State());
    presets.Applied(window.State());
    presets.Resized(window.State());
    EXPECT_EQ(settings.presets[1], (PresetSize{240, 560}));
    window.Take(presets.Recall(5, window.State(), kDesk));
    EXPECT_EQ(window.size, (PresetSize{900, 2550}));

    presets.Applied(window.State());
    presets.Select(5, window.State());
    window.size = {450, 1200};
    presets.Resized(window.State());
    EXPECT_EQ(settings.presets[4], (PresetSize{300, 800}));
}

// A Windows set of a version that stored the screen's own pixels: each
// window opens as it did on the screen it was kept on, and the set is kept
// at 100 % from then on; a preset still at its built-in size means that one.
TEST(PresetPlacement, ASetInTheScreensPixelsTakesTheUnitOnce) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(testing::Message() << dpi << " dpi");
        SettingsValues settings = Stored(SerialProfile());
        settings.presetsUnscaled = true;
        settings.presets[0] = kDefaultPresetSizes[0];
        settings.height = 480;
        settings.width = 1120;
        PresetPlacement presets(settings, {});
        presets.SetDpi(dpi);
        Window window;
        window.Take(presets.Start(kDesk));
        presets.Applied(window.State());
        presets.Select(settings.currentPreset, window.State());
        EXPECT_EQ(window.size, (PresetSize{240, 560})) << "the window it gave";
        EXPECT_FALSE(settings.presetsUnscaled);
        EXPECT_EQ(settings.presets[1], (PresetSize{240 * 96 / dpi, 560 * 96 / dpi}));
        EXPECT_EQ(settings.presets[4], (PresetSize{600 * 96 / dpi, 1700 * 96 / dpi}));
        EXPECT_EQ(settings.presets[0], kDefaultPresetSizes[0]);
        window.Take(presets.ApplyBuiltIn(1, window.State(), kDesk));
        EXPECT_EQ(window.size.width, std::max(259 * dpi / 96, kMinWindowWidth));
    }
}

}  // namespace
}  // namespace linamp
