/*
 * Stores the keypad windows' geometry as compile-time tables in designed pixels and converts it to
 * device pixels. LayoutOf picks one of three static layouts, and FitKeypad turns the measured text
 * sizes into scale factors, a client size and a shift. A button's or lamp's box is relative to its
 * panel, so it goes through InClient first and KeypadFit::Place second. Buttons name their panel
 * by index and are matched to text needs by position, so reordering a table changes what the other
 * tables and the callers refer to.
 */
#include "keypad/KeypadLayout.h"

#include <algorithm>
#include <cmath>

namespace linamp {

namespace {

using K = FrontKey;
using A = ArrowGlyph;
using F = FontSpec;

constexpr F kLampFont{"MS Sans Serif", 8};
constexpr F kButtonFont{"Arial", 8};
constexpr std::uint32_t kBlack = lampcolour::Black, kGreen = lampcolour::Green,
                        kRed = lampcolour::Red;

// ---- full keypad: two panels of 242 x 132, buttons of 56 x 22

constexpr PanelPlace kFullPanels[] = {{"pnlLeft", {7, 11, 242, 132}},
                                      {"pnlRight", {260, 11, 242, 132}}};

// The spacing follows the key, not the glyph: sb_LMinus has an arrow but gets 0, while sb_Left
// gets 4.
constexpr ButtonPlace Full(K key, const char* name, int panel, int left, int top, A arrow = A::None,
                           std::uint32_t colour = kBlack) {
    // L, C and BAND put the glyph beside the caption; the arrows keep 4 pixels.
    const bool arrowsPair = key == K::LeftArrow || key == K::RightArrow;
    return {key, name, panel, {left, top, 56, 22}, arrow, arrowsPair ? 4 : 0, colour};
}

// Columns start at 9, 65, 121 and 177, a button width of 56 apart, so neighbours touch without
// overlapping; the last one ends at 233 of the panel's 242.
constexpr ButtonPlace kFullButtons[] = {
    Full(K::LMinus, "sb_LMinus", 0, 121, 16, A::LeftBefore),
    Full(K::LPlus, "sb_LPlus", 0, 177, 16, A::RightAfter),
    Full(K::CMinus, "sb_CMinus", 0, 121, 57, A::LeftBefore),
    Full(K::CPlus, "sb_CPlus", 0, 177, 57, A::RightAfter),
    Full(K::Tune, "sb_Tune", 0, 149, 97),
    Full(K::Input, "sb_Input", 0, 9, 16),
    Full(K::BandMinus, "sb_BandMinus", 0, 9, 57, A::LeftBefore),
    Full(K::BandPlus, "sb_BandPlus", 0, 65, 57, A::RightAfter),
    Full(K::Ant, "sb_Antenna", 0, 65, 16),
    Full(K::Display, "sb_Display", 1, 9, 16),
    Full(K::LeftArrow, "sb_Left", 1, 65, 16, A::LeftBefore),
    Full(K::RightArrow, "sb_Right", 1, 121, 16, A::RightAfter),
    Full(K::On, "sb_ON", 1, 177, 16, A::None, kGreen),
    Full(K::Power, "sb_Power", 1, 9, 57),
    Full(K::Cat, "sb_CAT", 1, 65, 57),
    Full(K::Operate, "sb_Operate", 1, 37, 97),
    Full(K::Set, "sb_Set", 1, 121, 57),
    Full(K::Off, "sb_OFF", 1, 177, 57, A::None, kRed),
};

// FullLamp order: AL, TUNE, SET on the left; OP, TX, ON on the right.
constexpr LampPlace kFullLamps[kFullLampCount] = {
    {"stALARM", FullLamp::Alarm, 0, {15, 100, 40, 16}, true},
    {"stTUNE", FullLamp::Tune, 0, {57, 100, 40, 16}, true},
    {"stSET", FullLamp::Set, 0, {99, 100, 40, 16}, true},
    {"stOP", FullLamp::Op, 1, {145, 100, 40, 15}, true},
    {"stTX", FullLamp::Tx, 1, {187, 100, 40, 15}, true},
    {"stON", FullLamp::On, 1, {103, 100, 40, 15}, true},
};

// ---- basic keypad: three panels 130 wide, each a lamp bar over its buttons

constexpr PanelPlace kBasicPanels[] = {
    {"Panel2", {7, 7, 130, 43}}, {"Panel1", {7, 53, 130, 66}}, {"Panel3", {7, 121, 130, 43}}};

// The width is a parameter because the two columns differ: 3 + 61 = 64, where the second column
// starts, and 64 + 62 = 126 of the panel's 130.
constexpr ButtonPlace Basic(K key, const char* name, int panel, int left, int top, int width,
                            std::uint32_t colour = kBlack) {
    return {key, name, panel, {left, top, width, 22}, A::None, 0, colour};
}

// The panel numbers are positions in kBasicPanels, not the digits in the panel names: 0 is
// "Panel2", 1 is "Panel1" and 2 is "Panel3".
constexpr ButtonPlace kBasicButtons[] = {
    Basic(K::On, "sb_ON", 0, 3, 15, 61, kGreen),
    Basic(K::Off, "SpeedButton1", 0, 64, 15, 62, kRed),
    Basic(K::Operate, "sb_Operate", 1, 3, 15, 61),
    Basic(K::Power, "sb_Power", 1, 64, 15, 62),
    Basic(K::Input, "sb_Input", 1, 3, 38, 61),
    Basic(K::Ant, "sb_Antenna", 1, 64, 38, 62),
    Basic(K::Tune, "sb_Tune", 2, 3, 15, 61),
    Basic(K::Display, "sb_Display", 2, 64, 15, 62),
};

// BasicBar order: AL, TUNE, OP, ON. The serial program's TUNE bar starts a
// pixel further left and is a pixel wider.
constexpr LampPlace kUsbBars[kBasicBarCount] = {
    {"stALARM", FullLamp::Alarm, 2, {64, 4, 62, 10}, false},
    {"stTUNE", FullLamp::Tune, 2, {4, 4, 60, 10}, false},
    {"stOP", FullLamp::Op, 1, {4, 4, 122, 10}, false},
    {"stON", FullLamp::On, 0, {4, 4, 122, 10}, false},
};
// Both TUNE bars end at 64 (4 + 60 and 3 + 61), exactly where the alarm bar begins. The entries
// copied by index must stay in the same positions as in kUsbBars.
constexpr LampPlace kSerialBars[kBasicBarCount] = {
    kUsbBars[0],
    {"stTUNE", FullLamp::Tune, 2, {3, 4, 61, 10}, false},
    kUsbBars[2],
    kUsbBars[3],
};

// A layout of the fonts above.
constexpr KeypadLayout Layout(BoxSize client, std::span<const PanelPlace> panels,
                              std::span<const ButtonPlace> buttons,
                              std::span<const LampPlace> lamps) {
    // The layout keeps only spans, so the arrays passed in must outlive it; the ones used here
    // have static storage.
    return {client, kButtonFont, kLampFont, panels, buttons, lamps};
}

constexpr KeypadLayout kFull = Layout({508, 152}, kFullPanels, kFullButtons, kFullLamps);
constexpr KeypadLayout kUsbBasic = Layout({143, 169}, kBasicPanels, kBasicButtons, kUsbBars);
constexpr KeypadLayout kSerialBasic = Layout({143, 169}, kBasicPanels, kBasicButtons, kSerialBars);

}  // namespace

// The link matters for the basic pad alone, where every kind other than Serial gets the USB bars.
// The reference is to a static object and stays valid.
const KeypadLayout& LayoutOf(Pad pad, LinkKind link) {
    if (pad == Pad::Full) return kFull;
    return link == LinkKind::Serial ? kSerialBasic : kUsbBasic;
}

Box KeypadFit::Place(const Box& inClient) const {
    // The shift is already in device pixels, so it is added after scaling; added before, it would
    // be scaled a second time.
    Box r = ScaledEdges(inClient, sx, sy);
    r.left += shift;
    return r;
}

KeypadFit FitKeypad(const KeypadLayout& layout, double scale, std::span<const TextNeed> buttons,
                    std::span<const TextNeed> lamps, int titleWidth) {
    // Starting at 1.0 means short texts never shrink the layout below the plain screen scale.
    double wider = 1.0, taller = 1.0;
    // Keeps the largest ratio of needed to available room. A text of 84 pixels on a 56 wide button
    // at scale 1.25 has 70 available, so wider becomes 1.2 and sx 1.5. A need of 0 changes
    // nothing. The scale must be above zero, since it is divided by.
    auto need = [&](const TextNeed& n, const Box& designed) {
        wider = std::max(wider, n.width / (designed.width * scale));
        taller = std::max(taller, n.height / (designed.height * scale));
    };
    // Stops at the shorter list, so a caller may pass fewer needs than there are controls, or
    // none.
    for (std::size_t i = 0; i < buttons.size() && i < layout.buttons.size(); ++i)
        need(buttons[i], layout.buttons[i].box);
    for (std::size_t i = 0; i < lamps.size() && i < layout.lamps.size(); ++i)
        need(lamps[i], layout.lamps[i].box);
    KeypadFit fit;
    fit.sx = scale * wider;
    fit.sy = scale * taller;
    fit.clientWidth = int(std::lround(layout.client.width * fit.sx));
    fit.clientHeight = int(std::lround(layout.client.height * fit.sy));
    // A longer title widens the window but not the controls. With a client width of 762 and a
    // title of 800 the contents move right by 19; an odd pixel ends up on the right.
    if (titleWidth > fit.clientWidth) {
        fit.shift = (titleWidth - fit.clientWidth) / 2;
        fit.clientWidth = titleWidth;
    }
    return fit;
}

// Moves the origin only: sb_Left at (65, 16) in the panel at (260, 11) lands at (325, 27). The
// panel index is not checked and must come from the same layout.
Box InClient(const KeypadLayout& layout, int panel, const Box& inPanel) {
    const Box& p = layout.panels[panel].box;
    return {p.left + inPanel.left, p.top + inPanel.top, inPanel.width, inPanel.height};
}

// The pointer refers to the layout's own table, so it must not be freed. Callers have to handle
// nullptr: the basic pad has no Set button, for example.
const ButtonPlace* PlaceOf(const KeypadLayout& layout, FrontKey key) {
    for (const ButtonPlace& b : layout.buttons)
        if (b.key == key) return &b;
    return nullptr;
}

}  // namespace linamp
