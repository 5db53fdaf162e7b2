// Prints the screen rectangle of a button in another program's window, so a
// test on the X side can click its middle without knowing the layout:
//   button_place WINDOW_CAPTION BUTTON_TEXT  ->  "place: LEFT TOP RIGHT BOTTOM"
// A keypad button's window text is its spoken name. Exit code 1 when either
// is not found, 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    const wchar_t* text;
    HWND found;
};

BOOL CALLBACK Visit(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t text[128] = {};
    GetWindowTextW(child, text, 128);
    if (std::wstring(text) != search->text || !IsWindowVisible(child)) return TRUE;
    search->found = child;
    return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: button_place WINDOW_CAPTION BUTTON_TEXT\n", stderr);
        return 2;
    }
    // Physical pixels, as the X server counts them.
    SetProcessDPIAware();
    HWND window = FindWindowW(nullptr, argv[1]);
    if (!window) {
        std::fprintf(stderr, "no window %ls\n", argv[1]);
        return 1;
    }
    Search search{argv[2], nullptr};
    EnumChildWindows(window, &Visit, reinterpret_cast<LPARAM>(&search));
    RECT place{};
    if (!search.found || !GetWindowRect(search.found, &place)) {
        std::fprintf(stderr, "no button %ls in %ls\n", argv[2], argv[1]);
        return 1;
    }
    std::printf("place: %ld %ld %ld %ld\n", place.left, place.top, place.right, place.bottom);
    return 0;
}
