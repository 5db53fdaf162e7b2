#pragma once

#include <cstdint>
#include <string>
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
// The system's text for a Windows error number, without the trailing line end.
std::string WindowsErrorText(unsigned long code);
#endif

}  // namespace linamp
