// The system's error texts reach our UTF-8 strings whole in any language:
// read wide, never through the ANSI code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/WholeFile.h"

namespace linamp {
namespace {

// The expected text, asked of the system directly in UTF-16. A language without a text gives a
// count of 0 and so an empty string, which the test reports as a missing precondition.
std::wstring SystemText(DWORD code, LANGID language) {
    wchar_t text[1024];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, language, text, 1024, nullptr);
    std::wstring out(text, n);
    // System messages end in a line break; it is trimmed here because WindowsErrorText is expected
    // to return the text without one.
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' '))
        out.pop_back();
    return out;
}

// With MB_ERR_INVALID_CHARS a malformed sequence makes the call return 0. An empty text gives 0 as
// well and so counts as not valid.
bool ValidUtf8(const std::string& text) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                               nullptr, 0) > 0;
}

TEST(WindowsErrorText, ATextInAnyLanguageComesBackWholeFromUtf8) {
    // Letters outside every ANSI code page of the others: one lost shows.
    const struct {
        const char* language;
        LANGID id;
        DWORD code;
    } cases[] = {
        {"French", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), ERROR_ACCESS_DENIED},
        {"Russian", MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), ERROR_FILE_NOT_FOUND},
        {"Japanese", MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), ERROR_SHARING_VIOLATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const std::wstring wide = SystemText(c.code, c.id);
        ASSERT_FALSE(wide.empty()) << "the system has no text in this language";
        bool nonAscii = false;
        for (wchar_t ch : wide) nonAscii = nonAscii || ch > 0x7F;
        ASSERT_TRUE(nonAscii) << "a text of ASCII only shows no loss";

        const std::string utf8 = WindowsErrorText(c.code, c.id);
        EXPECT_TRUE(ValidUtf8(utf8)) << utf8;
        // Checked in both directions: a letter replaced by a question mark would still be valid
        // UTF-8, but would not convert back to the same wide text.
        EXPECT_EQ(WidePath(utf8), wide) << utf8;
        EXPECT_EQ(Utf8FromWide(wide), utf8);
    }
}

TEST(WindowsErrorText, ANumberWithoutATextIsSaidAsItsNumber) {
    // 0x2FFFFFFF is 805306367 in decimal, the form the fallback text uses.
    EXPECT_EQ(WindowsErrorText(0x2FFFFFFF), "Windows error 805306367");
}

}  // namespace
}  // namespace linamp
