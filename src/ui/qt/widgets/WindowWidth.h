#pragma once
// Windows wide enough for what they show: their title in the window manager's
// title bar and every text of their controls, in this platform's fonts. The
// sizes a window is drawn with are minimums: wider fonts than the ones it was
// drawn for must not cut a title or a caption.

class QWidget;

namespace linamp {

// The width a window's title needs in a title bar: the text in the platform's
// title font, with room for the bar's icon and buttons (a tool window has a
// close box only) and its ends.
int TitleWidth(const QWidget& window);

// Widens a window, once its controls are in place, for its title and texts.
// Laid out by hand: a control narrower than its text grows to the right, a
// frame around it grows with it, the window grows to hold them and its title,
// and its contents are centred in the width gained. With a layout: the layout
// keeps the window at least as wide as the title, and its controls' own
// sizes see to their texts, also when a text changes later.
void FitWidthToTexts(QWidget& window);

}  // namespace linamp
