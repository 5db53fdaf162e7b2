#pragma once
// The question before OFF is sent, asked by every front end in these words.

namespace linamp {

inline constexpr const char* kOffQuestion = "Do you wish to switch the ORVANT linear off?";

}  // namespace linamp
