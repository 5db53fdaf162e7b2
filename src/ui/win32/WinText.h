#pragma once
// The edge between our UTF-8 strings and the wide strings of the Win32 calls.

#include <string>
#include <string_view>

namespace linamp::win32 {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A filter as the session words it, "Bitmap file (.bmp) (*.bmp)", as the
// common dialogs take it: the shown text and the pattern, each ended by a
// null, and a second null after the last ("Bitmap file (.bmp)\0*.bmp\0\0").
// A text without a trailing pattern matches everything.
std::wstring DialogFilter(std::string_view filter);

// A caption without its '&' marks ("&&" stays one '&'): what a menu or a
// button shows, for measuring.
std::wstring ShownText(std::wstring_view caption);

}  // namespace linamp::win32
