/*
 * Carries preset sizes between the settings, in 96-per-inch units, and the window, in screen
 * pixels less the frame. Start, Recall and ApplyBuiltIn all end in Apply, which remembers the size
 * wanted and holds back storing until the front end reports the size taken through Applied. Keep
 * then decides what the current preset stores: the wanted size while the window still has the size
 * it took, otherwise the window's new size. The settings are held by reference, so changes reach
 * the caller's values directly and those must outlive this object.
 */
#include "session/PresetPlacement.h"

#include <algorithm>

namespace linamp {

PresetPlacement::PresetPlacement(SettingsValues& settings, FrameMargins frame,
                                 FrameMargins fitFrame, PresetSize least)
    : settings_(settings), frame_(frame), fitFrame_(fitFrame), least_(least) {}

namespace {
// Rounds to the nearest whole number, halves upward, without floating point: 602 at 120 dpi is
// 752.5 and gives 753.
int Rounded(long long value, int divisor) {
    return int((value * 2 + divisor) / (2LL * divisor));  // sizes are positive
}
}  // namespace

PresetSize PresetPlacement::ToScreen(PresetSize stored) const {
    return {Rounded(1LL * stored.height * dpi_, kPresetDpi),
            Rounded(1LL * stored.width * dpi_, kPresetDpi)};
}

PresetSize PresetPlacement::ToStored(PresetSize screen) const {
    return {Rounded(1LL * screen.height * kPresetDpi, dpi_),
            Rounded(1LL * screen.width * kPresetDpi, dpi_)};
}

// While the set is unframed its sizes are already the window's own, so no frame is taken off.
// PresetOf must mirror this choice, or a preset would change on each round trip.
PresetSize PresetPlacement::OwnSize(PresetSize preset) const {
    if (settings_.presetsUnframed) return ToScreen(preset);
    return ToolkitSize(ToScreen(preset));
}

PresetSize PresetPlacement::PresetOf(PresetSize own) const {
    if (settings_.presetsUnframed) return ToStored(own);
    return ToStored(
        {own.height + frame_.top + frame_.bottom, own.width + frame_.left + frame_.right});
}

void PresetPlacement::SetDpi(int dpi) {
    // A density below 24 counts as 96, which also keeps ToStored from dividing by zero.
    dpi_ = dpi >= kPresetDpi / 4 ? dpi : kPresetDpi;
}

void PresetPlacement::DpiChanging(int dpi) {
    SetDpi(dpi);
    // Resizes that arrive before Applied come from the change of screen and must not be stored in
    // the preset.
    applying_ = true;
}

// Turns sizes in screen pixels into stored units, once: at 144 dpi a height of 900 becomes 600.
// The window's own size is converted even when presets at their built-in size are skipped.
void PresetPlacement::GainScale() {
    settings_.presetsUnscaled = false;
    if (dpi_ == kPresetDpi) return;
    for (int i = 0; i < kPresetCount; ++i)
        if (settings_.presets[i] != kDefaultPresetSizes[i])
            settings_.presets[i] = ToStored(settings_.presets[i]);
    const PresetSize size = ToStored({settings_.height, settings_.width});
    settings_.height = size.height;
    settings_.width = size.width;
}

WindowGeometry PresetPlacement::Start(const std::vector<ScreenArea>& screens) {
    if (settings_.presetsUnscaled) GainScale();
    FitToScreens(settings_, screens);
    const ScreenPoint corner{settings_.left, settings_.top};
    WindowGeometry start =
        Recall(settings_.currentPreset, MainWindowState::Normal(corner.x, corner.y, {}), screens);
    // Apply names a place only when fitting moved the window, but a starting window needs one in
    // any case.
    if (!start.moveTo) start.moveTo = corner;
    return start;
}

PresetSize PresetPlacement::LeastSize() const {
    // The least size is an outer one too, whatever a stored set meant.
    return ToolkitSize(least_);
}

WindowGeometry PresetPlacement::Apply(PresetSize wanted, const MainWindowState& now,
                                      const std::vector<ScreenArea>& screens) {
    const PresetSize least = LeastSize();
    PresetSize own = OwnSize(wanted);
    own = {std::max(own.height, least.height), std::max(own.width, least.width)};
    // Taken before the fit, so a size cut to a small screen does not shrink the preset.
    wanted_ = PresetOf(own);
    applying_ = true;
    // Until a frame is measured, the larger of the known and assumed margins is used on each side,
    // leaving room for a frame added later.
    const FrameMargins around = measured_ ? frame_
                                          : FrameMargins{std::max(frame_.left, fitFrame_.left),
                                                         std::max(frame_.top, fitFrame_.top),
                                                         std::max(frame_.right, fitFrame_.right),
                                                         std::max(frame_.bottom, fitFrame_.bottom)};
    const WindowFit fit = FitWindow(now.top, now.left, own, around, screens);
    WindowGeometry geometry{std::nullopt, fit.size};
    if (fit.left != now.left || fit.top != now.top)
        geometry.moveTo = ScreenPoint{fit.left, fit.top};
    return geometry;
}

void PresetPlacement::Applied(const MainWindowState& now) {
    applying_ = false;
    applied_ = now.size;
}

// With no frame at 96 dpi, a preset of 1000 cut to 900 is still stored as 1000 while the window
// stays at 900; resized to 850, it stores 850. Nothing is stored between Apply and Applied.
void PresetPlacement::Keep(const MainWindowState& now) {
    const int n = settings_.currentPreset;
    if (n < 1 || n > kPresetCount || applying_ || !now.Restored()) return;
    if (applied_ != now.size) {
        wanted_ = PresetOf(now.size);
        applied_ = now.size;
    }
    settings_.presets[n - 1] = wanted_;
}

void PresetPlacement::Resized(const MainWindowState& now) {
    Keep(now);
}

// Stores the window's present size in preset n. Called before Recall of the same n, it would
// overwrite the size to be recalled, so it comes after Recall and Applied.
void PresetPlacement::Select(int n, const MainWindowState& now) {
    if (n < 1 || n > kPresetCount) return;
    settings_.currentPreset = n;
    Keep(now);
}

WindowGeometry PresetPlacement::Recall(int n, const MainWindowState& now,
                                       const std::vector<ScreenArea>& screens) {
    return Apply(settings_.presets[std::clamp(n, 1, kPresetCount) - 1], now, screens);
}

// Leaves the stored presets alone; the size enters the current one at the next Keep.
WindowGeometry PresetPlacement::ApplyBuiltIn(int n, const MainWindowState& now,
                                             const std::vector<ScreenArea>& screens) {
    PresetSize builtIn = kDefaultPresetSizes[std::clamp(n, 1, kPresetCount) - 1];
    // A set still in own sizes takes the built-in outer size as one too.
    if (settings_.presetsUnframed) builtIn = ToStored(ToolkitSize(ToScreen(builtIn)));
    return Apply(builtIn, now, screens);
}

std::optional<WindowGeometry> PresetPlacement::FrameMeasured(
    FrameMargins frame, const MainWindowState& now, const std::vector<ScreenArea>& screens) {
    const bool first = !measured_;
    measured_ = true;
    // Even an unchanged frame calls for one new fit at the first measurement, because the earlier
    // fit may have used larger assumed margins.
    if (frame == frame_ && !settings_.presetsUnframed) {
        // Fitted with the assumed frame: fitted again with the real one.
        if (!first || !(applied_ == now.size && now.Restored())) return std::nullopt;
        return Apply(wanted_, now, screens);
    }
    // Here the window keeps its size and the presets grow by the frame instead. The frame must be
    // set before GainFrame adds it, and the wanted size is then restated as an outer one.
    if (settings_.presetsUnframed) {
        frame_ = frame;
        GainFrame();
        if (applied_ == now.size) wanted_ = PresetOf(now.size);
        return std::nullopt;
    }
    // Compared before anything is applied again: a size the operator has changed is left alone.
    // Otherwise an outer height of 1000 with a new 30-pixel caption gives a toolkit height of 970.
    const bool untouched = applied_ == now.size && now.Restored();
    frame_ = frame;
    if (!untouched) return std::nullopt;
    return Apply(wanted_, now, screens);
}

PresetSize PresetPlacement::ToolkitSize(PresetSize outer) const {
    return {outer.height - frame_.top - frame_.bottom, outer.width - frame_.left - frame_.right};
}

ScreenPoint PresetPlacement::FrameCornerAround(ScreenPoint clientCorner) const {
    return {clientCorner.x - frame_.left, clientCorner.y - frame_.top};
}

FrameRect PresetPlacement::Outer(const MainWindowState& now) const {
    return {now.left, now.top, now.size.width + frame_.left + frame_.right,
            now.size.height + frame_.top + frame_.bottom};
}

FrameRect PresetPlacement::RestoredOuter(const MainWindowState& now) const {
    return {now.restoredLeft, now.restoredTop, now.restoredSize.width + frame_.left + frame_.right,
            now.restoredSize.height + frame_.top + frame_.bottom};
}

void PresetPlacement::GainFrame() {
    // A set stored as the window's own sizes: each preset gains the frame
    // once, so every window keeps the size it had. A preset still at its
    // built-in size was never used and means that size as it is.
    settings_.presetsUnframed = false;
    // The flag has to be cleared before this loop, since PresetOf adds the frame only when it is
    // off. ToScreen comes first because the frame is measured in screen pixels.
    for (int i = 0; i < kPresetCount; ++i)
        if (settings_.presets[i] != kDefaultPresetSizes[i])
            settings_.presets[i] = PresetOf(ToScreen(settings_.presets[i]));
}

void PresetPlacement::Closing(const MainWindowState& now) {
    // Runs before the conversions below, so a size stored now is still in the set's old meaning
    // and is converted with the rest.
    Keep(now);
    // Never framed: the frame assumed is the one they are stored with.
    if (settings_.presetsUnframed) GainFrame();
    if (settings_.presetsUnscaled) GainScale();
    // The restored rectangle is used so that a window closed maximised or minimised starts again
    // at its normal place. Only the size is converted to stored units; the place stays in screen
    // pixels, as Start reads it.
    const FrameRect place = RestoredOuter(now);
    settings_.top = place.top;
    settings_.left = place.left;
    const PresetSize size = ToStored({place.height, place.width});
    settings_.height = size.height;
    settings_.width = size.width;
}

}  // namespace linamp
