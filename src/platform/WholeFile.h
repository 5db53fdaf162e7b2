#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linamp {

// Writes bytes to path through path + ".part", flushed to disk, then renamed
// over path: a failed write never leaves a cut-off file where a good one was.
// On failure the part file is removed and error holds the system's reason.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error);

#ifdef _WIN32
// UTF-8 (our strings) to the wide strings the Windows file calls take.
std::wstring WidePath(const std::string& utf8);
// And back: what a wide Windows call gives, as UTF-8.
std::string Utf8FromWide(std::wstring_view wide);
// The system's text for a Windows error number, without the trailing line
// end, in the user's language (or the one given), as UTF-8.
std::string WindowsErrorText(unsigned long code, unsigned long language = 0);
#endif

}  // namespace linamp
