#pragma once
// A text in a label of a fixed size: whole where it fits (over the label's
// lines, if it wraps), else shortened in the middle, so both ends stay in
// sight; the whole text is the label's tool tip either way.

class QLabel;
class QString;

namespace linamp {

void ShowFitted(QLabel& label, const QString& text);

}  // namespace linamp
