#include "session/WindowPlacement.h"

namespace linamp {

KeypadPlace KeypadPlaceBelow(const FrameRect& mainFrame) {
    return {mainFrame.Bottom(), mainFrame.left};
}

ScreenPoint WaitPlaceOver(const FrameRect& mainFrame) {
    return {mainFrame.left + 8, mainFrame.top + 50};
}

bool StillPlaced(ScreenPoint asked, ScreenPoint frameCorner, ScreenPoint clientCorner) {
    return frameCorner == asked || clientCorner == asked;
}

}  // namespace linamp
