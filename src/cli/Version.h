#pragma once
// The version of this build: the project version and, when it was built from
// a git checkout, the checkout's description.
#include <string>
#include <string_view>

namespace linamp {

// "0.1 (g1234abc)", "0.1 (v0.2-3-g1234abc-dirty)", or "0.1" without git.
std::string_view VersionText();

// What --version prints: "<program> <VersionText()>".
std::string VersionLine(std::string_view program);

}  // namespace linamp
