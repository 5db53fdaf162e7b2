#pragma once
// What the page takes from the tables every front end runs on: the full
// keypad's buttons and lamps as markup, and the keys, letters and the OFF
// question as JSON for its script. Nothing of it is written twice.

#include <cstdint>
#include <string>

namespace linamp::page {

// The two panels of the full keypad, placed as its window places them.
std::string KeypadMarkup();
// {"typed": {letter: key}, "ctrl": {letter: {"key", "latch"}}, "alt": {letter: key}, "offLetter",
//  "offKey", "offQuestion", "latchKeys": [...]}
std::string TerminalDataJson();

std::string HtmlEscaped(const std::string& text);
std::string JsonString(const std::string& text);
// 0x00BBGGRR as "#rrggbb".
std::string CssColour(std::uint32_t colour);

}  // namespace linamp::page
