// Reads the message box another program shows, for a test on the X side:
//   box_text CAPTION           ->  "text: LINE\nLINE..." (line ends as \n), then closes it with OK
//   box_text CAPTION --click WINDOW_CAPTION BUTTON_TEXT
//                              ->  clicks that button of that window instead (a box it
//                                  opens is then read by the next call)
// Only a box whose caption is CAPTION counts: the dialogs of the same
// program have other captions. Exit code 1 when nothing is found, 2 on bad
// arguments.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// A message box's text control.
constexpr int kBoxTextId = 0xFFFF;

struct Search {
    const wchar_t* caption;
    const wchar_t* text;  // a child's text, or nullptr: a box's
    HWND found;
};

std::wstring TextOf(HWND window) {
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

BOOL CALLBACK VisitTop(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t kind[64] = {};
    GetClassNameW(window, kind, 64);
    if (!IsWindowVisible(window) || std::wstring(kind) != L"#32770" ||
        TextOf(window) != search->caption || !GetDlgItem(window, kBoxTextId))
        return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK VisitChild(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (TextOf(child) != search->text || !IsWindowVisible(child)) return TRUE;
    search->found = child;
    return FALSE;
}

std::string Utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 5 && std::wstring(argv[2]) == L"--click") {
        HWND window = FindWindowW(nullptr, argv[3]);
        Search search{argv[3], argv[4], nullptr};
        if (window) EnumChildWindows(window, &VisitChild, reinterpret_cast<LPARAM>(&search));
        if (!search.found) {
            std::fprintf(stderr, "no button %ls in %ls\n", argv[4], argv[3]);
            return 1;
        }
        // Posted: the click runs a modal box, which a sent message would wait for.
        PostMessageW(search.found, BM_CLICK, 0, 0);
        std::puts("clicked");
        return 0;
    }
    if (argc != 2) {
        std::fputs("usage: box_text CAPTION [--click WINDOW_CAPTION BUTTON_TEXT]\n", stderr);
        return 2;
    }
    Search search{argv[1], nullptr, nullptr};
    EnumWindows(&VisitTop, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        std::fprintf(stderr, "no box %ls\n", argv[1]);
        return 1;
    }
    std::string text = Utf8(TextOf(GetDlgItem(search.found, kBoxTextId)));
    for (std::size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
        const std::size_t end = text.compare(at, 2, "\r\n") == 0 ? at + 2 : at + 1;
        text.replace(at, end - at, "\\n");
        at += 2;
    }
    std::printf("text: %s\n", text.c_str());
    PostMessageW(search.found, WM_COMMAND, IDOK, 0);
    return 0;
}
