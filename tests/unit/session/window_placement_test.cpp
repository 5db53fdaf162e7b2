#include <gtest/gtest.h>

#include "FakeSettingsBackend.h"
#include "session/WindowPlacement.h"

namespace linamp {
namespace {

// The frame's outer rectangle counts whole: a keypad at its bottom edge
// would cover the status bar's last row.
TEST(WindowPlacement, KeypadsGoRightBelowTheFrameAndTheWaitWindowOverTheDisplay) {
    const FrameRect main{300, 200, 760, 216};
    EXPECT_EQ(KeypadPlaceBelow(main).top, 416);
    EXPECT_EQ(KeypadPlaceBelow(main).left, 300);
    EXPECT_EQ(WaitPlaceOver(main), (ScreenPoint{308, 250}));
}

TEST(WindowPlacement, AWindowFramedAroundItsPlaceStillStandsThere) {
    const ScreenPoint asked{0, 308};
    const struct {
        const char* what;
        ScreenPoint frame, client;
        bool placed;
    } cases[] = {
        {"not framed yet", {0, 308}, {0, 308}, true},
        {"framed at the place", {0, 308}, {1, 328}, true},
        {"framed around the client area", {-1, 288}, {0, 308}, true},
        {"dragged away", {40, 500}, {41, 520}, false},
        {"dragged by the frame's own offset", {1, 328}, {2, 348}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StillPlaced(asked, c.frame, c.client), c.placed) << c.what;
}

// Home with the main window at left 300, top 200 and 216 high: the window at
// the corner, the keypads' corner at its frame's bottom, the wait window over
// the display; Park alone leaves the main window where it is.
TEST(WindowPlacement, HomeAndPark) {
    const FrameRect main{300, 200, 760, 216};
    EXPECT_EQ(ParkBelow(main), (ParkPlaces{{300, 416}, {308, 250}}));
    const FrameRect home = AtHome(main);
    EXPECT_EQ(home, (FrameRect{0, 0, 760, 216}));
    EXPECT_EQ(ParkBelow(home), (ParkPlaces{{0, 216}, {8, 50}}));
}

const ProgramProfile* const kPrograms[] = {&UsbProfile(), &SerialProfile()};

// What the program's store makes of a stored set with these two checks, or
// of none at all (a first start).
SettingsValues Loaded(const ProgramProfile& p, std::optional<std::pair<bool, bool>> checks) {
    FakeSettingsBackend backend;
    SettingsStore store(p, backend);
    if (checks) {
        SettingsValues v;
        v.keyTop = 510;
        v.keyLeft = 33;
        v.keypadChecked = checks->first;
        v.jkeypadChecked = checks->second;
        SettingsError error;
        EXPECT_TRUE(store.Save(v, std::nullopt, std::nullopt, &error));
    }
    SettingsValues loaded;
    store.Load(loaded);
    return loaded;
}

TEST(KeypadPlacement, OneKeypadShowsAtStartTheFullOneWhenBothAreStored) {
    using Which = std::optional<Pad>;
    const struct {
        const char* what;
        std::optional<std::pair<bool, bool>> stored;
        Which shown;
    } cases[] = {
        {"both stored as shown", std::pair{true, true}, Pad::Full},
        {"the basic one", std::pair{false, true}, Pad::Basic},
        {"the full one", std::pair{true, false}, Pad::Full},
        {"neither", std::pair{false, false}, std::nullopt},
        {"first start", std::nullopt, Pad::Full},
    };
    for (const ProgramProfile* p : kPrograms)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << p->programName << ", " << c.what);
            SettingsValues v = Loaded(*p, c.stored);
            const KeypadPlacement keypads(v);
            EXPECT_EQ(keypads.ShownKeypad(), c.shown);
            EXPECT_EQ(keypads.Shown(Pad::Full), c.shown == Pad::Full);
            EXPECT_EQ(keypads.Shown(Pad::Basic), c.shown == Pad::Basic);
            EXPECT_EQ(v.jkeypadChecked, c.shown == Pad::Basic) << "as it is saved";
        }
}

// With no stored place the keypads stand below the main window's frame, and
// follow it as the window manager frames it, until the operator moves one.
TEST(KeypadPlacement, TheBuiltInPlaceFollowsTheFrameAStoredOneStays) {
    const FrameRect estimated{0, 0, 768, 339}, framed{0, 0, 754, 306};
    for (const ProgramProfile* p : kPrograms) {
        SCOPED_TRACE(p->programName);
        SettingsValues first = Loaded(*p, std::nullopt);
        KeypadPlacement keypads(first);
        EXPECT_EQ(keypads.StartPlace(estimated), (ScreenPoint{0, 339}));
        EXPECT_EQ(keypads.MainFramed(framed, true), (ScreenPoint{0, 306}));
        EXPECT_EQ((KeypadPlace{first.keyTop, first.keyLeft}).top, 306) << "stored so";
        EXPECT_FALSE(keypads.MainFramed({0, 0, 754, 320}, false)) << "moved by the operator";
        EXPECT_FALSE(keypads.MainFramed({0, 0, 754, 330}, true)) << "and no more after";

        SettingsValues stored = Loaded(*p, std::pair{true, false});
        KeypadPlacement kept(stored);
        EXPECT_EQ(kept.StartPlace(estimated), (ScreenPoint{33, 510}));
        EXPECT_FALSE(kept.MainFramed(framed, true));
    }
}

// Each keypad's action: the hidden one takes the shown one's place and the
// shown one goes; the one on the screen just hides.
TEST(KeypadPlacement, TheTwoKeypadsTakeEachOthersPlace) {
    using Switch = KeypadPlacement::Switch;
    const ScreenPoint other{610, 420};
    for (const ProgramProfile* p : kPrograms) {
        SCOPED_TRACE(p->programName);
        SettingsValues v = Loaded(*p, std::pair{true, false});
        KeypadPlacement keypads(v);
        EXPECT_EQ(keypads.Toggle(Pad::Basic, false, other), (Switch{true, other, true}));
        EXPECT_EQ(keypads.ShownKeypad(), Pad::Basic);
        EXPECT_FALSE(v.keypadChecked);
        EXPECT_EQ(keypads.Toggle(Pad::Basic, true, other), Switch{});
        EXPECT_EQ(keypads.ShownKeypad(), std::nullopt);
        EXPECT_EQ(keypads.Toggle(Pad::Full, false, other), (Switch{true, other, true}));
        EXPECT_EQ(keypads.ShownKeypad(), Pad::Full);
        keypads.Hidden(Pad::Full);  // its own close box
        EXPECT_EQ(keypads.ShownKeypad(), std::nullopt);
    }
}

// The close stores the shown keypad's place, also while the system hides it
// with a minimised main window; with none shown the stored place stays.
TEST(KeypadPlacement, ACloseStoresTheShownKeypadsPlace) {
    const ScreenPoint full{15, 640}, basic{715, 40};
    for (const ProgramProfile* p : kPrograms) {
        SCOPED_TRACE(p->programName);
        using At = std::optional<ScreenPoint>;
        const struct {
            std::pair<bool, bool> stored;
            At full, basic;
        } cases[] = {{{true, false}, full, std::nullopt},
                     {{false, true}, std::nullopt, basic},
                     {{false, false}, std::nullopt, std::nullopt}};
        auto at = [](const std::optional<KeypadPlace>& place) {
            return place ? At(ScreenPoint{place->left, place->top}) : At();
        };
        for (const auto& c : cases) {
            SettingsValues v = Loaded(*p, c.stored);
            const KeypadPlacement::Places places = KeypadPlacement(v).Closing(full, basic);
            EXPECT_EQ(at(places.full), c.full);
            EXPECT_EQ(at(places.basic), c.basic);
        }
    }
}

}  // namespace
}  // namespace linamp
