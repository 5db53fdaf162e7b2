/*
 * Converts between UTF-8 and wide text, and rewords session texts into the forms that common
 * dialogs and text measuring need.
 */
#include "ui/win32/WinText.h"

#include <windows.h>

#include "platform/WholeFile.h"

namespace linamp::win32 {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call only counts the wide characters, the second fills the string of that size.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view wide) {
    return Utf8FromWide(wide);
}

std::wstring DialogFilter(std::string_view filter) {
    std::wstring shown = Wide(filter);
    std::wstring pattern = L"*.*";
    const std::size_t open = shown.rfind(L" (");
    // "Bitmap file (.bmp) (*.bmp)" has 26 characters with the last " (" at 18, so the pattern is
    // the 5 characters from 20. An empty "()" is no pattern.
    if (open != std::wstring::npos && shown.size() > open + 3 && shown.back() == L')') {
        pattern = shown.substr(open + 2, shown.size() - open - 3);
        shown.resize(open);
    }
    std::wstring out = shown;
    out += L'\0';
    out += pattern;
    out += L'\0';
    out += L'\0';
    return out;
}

std::wstring ShownText(std::wstring_view caption) {
    std::wstring out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == L'&') {
            // "&&" yields one '&', "&File" yields "File", and a lone '&' at the end yields
            // nothing.
            if (i + 1 < caption.size() && caption[i + 1] == L'&') out += L'&';
            ++i;
            if (i < caption.size() && caption[i] != L'&') out += caption[i];
            continue;
        }
        if (caption[i] == L'\t') break;  // a menu entry's shortcut text
        out += caption[i];
    }
    return out;
}

}  // namespace linamp::win32
