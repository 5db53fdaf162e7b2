#pragma once
// The page's own files as the build put them in (PageFiles.cpp is generated).

#include <string_view>

namespace linamp::page {

std::string_view IndexHtml();
std::string_view PageCss();
std::string_view PageJs();

}  // namespace linamp::page
