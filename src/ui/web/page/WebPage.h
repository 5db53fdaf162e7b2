#pragma once
// The page the web view serves, and the character generator it draws with.

#include <string>
#include <string_view>

namespace linamp {

// The whole page: markup, style and script, nothing loaded from elsewhere.
std::string_view WebPageHtml();
// The program's character generator as the page reads it, sent once.
const std::string& WebFontJson();

}  // namespace linamp
