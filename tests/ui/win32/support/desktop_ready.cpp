// Makes Wine's desktop ready on this run's X display: the first process to
// start it may lose the race with explorer and draw nothing for its whole
// life. Exit code 0 once a window could be created.
#include <windows.h>

int main() {
    HWND window = CreateWindowExW(0, L"STATIC", L"ready", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) return 1;
    DestroyWindow(window);
    return 0;
}
