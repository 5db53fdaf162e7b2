#pragma once
// The main window's five size presets, for every front end.
//
// A preset size is the main window's outer size on the desktop: the frame
// the window system draws (borders and caption), the menu bar and the status
// bar all included, as the stored sets of both programs have always meant on
// Windows. A toolkit that sizes a window without its frame (Qt) tells the
// frame it measures; sizes go to the window and come back through that one
// frame, so a preset comes back unchanged whatever the frame is, and a frame
// that is known only late (an X11 window manager) costs no preset a pixel.

#include <optional>
#include <vector>

#include "display/Presets.h"
#include "session/WindowPlacement.h"
#include "settings/ScreenFit.h"
#include "settings/SettingsStore.h"

namespace linamp {

// Stored sizes are pixels of a screen of this density.
inline constexpr int kPresetDpi = 96;

// The main window as its front end measures it: (left, top) is the frame's
// top left corner, `size` the size the toolkit sets (the outer size less the
// model's frame). Minimised or maximised, the restored values hold the place
// and size the window goes back to; otherwise they equal its own.
struct MainWindowState {
    int left = 0, top = 0;
    PresetSize size{};
    bool minimised = false, maximised = false;
    int restoredLeft = 0, restoredTop = 0;
    PresetSize restoredSize{};

    static MainWindowState Normal(int left, int top, PresetSize size) {
        return {left, top, size, false, false, left, top, size};
    }
    bool Restored() const { return !minimised && !maximised; }
};

// What a front end gives its window: a place only where the window must move
// (a size cut to the screen moves it onto it), and the size to set.
struct WindowGeometry {
    std::optional<ScreenPoint> moveTo;
    PresetSize size{};
    bool operator==(const WindowGeometry&) const = default;
};

class PresetPlacement {
public:
    // frame: what the toolkit leaves out of the sizes it sets, as far as it
    // is known before the window is shown (none for a toolkit that sets
    // outer sizes, or until a window manager has framed the window: a
    // desktop that never frames it shows the preset size as it is).
    // fitFrame: assumed around the window while fitting it to a screen until
    // a frame is measured, so the window manager needs to cut nothing.
    // least: the least outer size the window system allows.
    PresetPlacement(SettingsValues& settings, FrameMargins frame, FrameMargins fitFrame = {},
                    PresetSize least = {kMinWindowHeight, kMinWindowWidth});
    void SetLeast(PresetSize least) { least_ = least; }

    // The density of the window's screen, before Start. A set stored in a
    // screen's own pixels (presetsUnscaled, as Windows versions before kept
    // them) takes the unit at Start: each preset keeps the window it gave on
    // this screen; a preset still at its built-in size means that preset.
    void SetDpi(int dpi);
    // The window goes to a screen of another density: the front end sets the
    // size the system suggests and then calls Applied. The presets stay.
    void DpiChanging(int dpi);

    const FrameMargins& Frame() const { return frame_; }
    int Current() const { return settings_.currentPreset; }

    // Where the window starts: its stored place, or the primary screen's top
    // left when its title would be on no screen (a keypad's likewise), with
    // the current preset's size fitted there. Then Applied, and Select the
    // current preset.
    WindowGeometry Start(const std::vector<ScreenArea>& screens);

    // The window's least size, as the toolkit sets sizes.
    PresetSize LeastSize() const;

    // Where the window goes and the size to set for preset-size `wanted`
    // (raised to the least size), at the window's place and fitted to the
    // screen its title is on, frame included. The front end sets it and
    // then calls Applied with what the window took.
    WindowGeometry Apply(PresetSize wanted, const MainWindowState& now,
                         const std::vector<ScreenArea>& screens);
    void Applied(const MainWindowState& now);

    // F1..F5: the stored size of preset n; then Select n.
    WindowGeometry Recall(int n, const MainWindowState& now,
                          const std::vector<ScreenArea>& screens);
    // Ctrl+F1..Ctrl+F5: built-in size n, for the current preset.
    WindowGeometry ApplyBuiltIn(int n, const MainWindowState& now,
                                const std::vector<ScreenArea>& screens);
    // n outside 1..5 changes nothing.
    void Select(int n, const MainWindowState& now);

    // The window was resized, by the operator or the window system: the
    // current preset takes its size. A size fitted to this screen stays no
    // new size (the bigger one waits for a bigger screen), and a minimised
    // or maximised window redefines nothing.
    void Resized(const MainWindowState& now);

    // The frame as measured now. A window that still has the size it was
    // given or took last gets it again through this frame (returned), so its
    // outer size and the preset stay; a minimised or maximised one is left
    // alone. A set stored without the frame gains it here (presetsUnframed).
    std::optional<WindowGeometry> FrameMeasured(FrameMargins frame, const MainWindowState& now,
                                                const std::vector<ScreenArea>& screens);

    // Sizes and places through the frame: what the toolkit sets for an
    // outer size, and the frame's corner around a client area's corner.
    PresetSize ToolkitSize(PresetSize outer) const;
    ScreenPoint FrameCornerAround(ScreenPoint clientCorner) const;
    // The outer rectangle of a window of this state (restored: its normal one).
    FrameRect Outer(const MainWindowState& now) const;
    FrameRect RestoredOuter(const MainWindowState& now) const;

    // The close: the current preset takes the window's size unless it is
    // minimised or maximised, and the stored place and size are the restored
    // window's outer rectangle.
    void Closing(const MainWindowState& now);

private:
    PresetSize OwnSize(PresetSize preset) const;
    PresetSize PresetOf(PresetSize own) const;
    PresetSize ToScreen(PresetSize stored) const;
    PresetSize ToStored(PresetSize screen) const;
    void Keep(const MainWindowState& now);
    void GainFrame();
    void GainScale();

    SettingsValues& settings_;
    FrameMargins frame_, fitFrame_;
    bool measured_ = false;
    PresetSize least_;
    int dpi_ = kPresetDpi;
    PresetSize wanted_{};                // asked for, raised to the least size (stored unit)
    std::optional<PresetSize> applied_;  // what the window took for it
    bool applying_ = false;
};

}  // namespace linamp
