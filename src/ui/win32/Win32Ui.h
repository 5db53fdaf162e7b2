#pragma once
// What every window of the front end shares: sizes given at 96 dots per
// inch scaled to the window's own, the system's message font at that scale,
// measured texts, and a modal dialog whose controls are placed in code.

#include <windows.h>

#include <string>
#include <vector>

#include "session/WindowTexts.h"

namespace linamp::win32 {

inline int Scaled(int px, UINT dpi) {
    return MulDiv(px, int(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The system's message font at dpi; pixelHeight > 0 asks for that height
// (at 96 dpi, scaled) instead. The caller deletes it.
HFONT MessageFont(UINT dpi, int weight = FW_NORMAL, bool italic = false, int pixelHeight = 0,
                  const wchar_t* face = nullptr);

// A font of the windows' data at dpi; a bitmap face is asked for by its
// scalable twin, which Windows draws at every size.
HFONT FontOf(const FontSpec& spec, UINT dpi);

// The size of text (its '&' marks not counted) in font.
SIZE TextSize(HFONT font, const std::wstring& text);

// Screen rectangles windows may use (without task bars), the primary first.
std::vector<RECT> WorkAreas();

// A modal dialog built in code: Build places the controls in pixels at 96
// dpi (scaled here), and a control whose text does not fit is widened, the
// dialog with it, so that no text is ever cut.
class ModalDialog {
public:
    virtual ~ModalDialog() = default;
    // IDOK or IDCANCEL (Escape and the close box are Cancel).
    INT_PTR Run(HINSTANCE instance, HWND owner);
    HWND Window() const { return hwnd_; }

protected:
    ModalDialog(std::wstring caption, int clientWidth, int clientHeight)
        : caption_(std::move(caption)), width_(clientWidth), height_(clientHeight) {}

    virtual void Build() = 0;
    // WM_COMMAND of a control; true when handled. IDOK and IDCANCEL end the
    // dialog unless handled here.
    virtual bool Command(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
    // Any other message; true with *result set when handled.
    virtual bool Message(UINT, WPARAM, LPARAM, INT_PTR* /*result*/) { return false; }
    virtual void Ending(INT_PTR /*result*/) {}

    // A child control at (x, y, w, h) in 96-dpi pixels, in the dialog's font.
    // fit: widen it to its text (plus extra pixels at 96 dpi) if that is wider.
    HWND Add(const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x, int y, int w,
             int h, bool fit = false, int extra = 0, DWORD exStyle = 0);
    // The same at a place of the windows' data, with its text.
    HWND Add(const wchar_t* cls, const ControlPlace& place, DWORD style, int id, bool fit = false,
             int extra = 0);
    int S(int px) const { return Scaled(px, dpi_); }
    UINT Dpi() const { return dpi_; }
    HFONT Font() const { return font_; }
    HINSTANCE Instance() const { return instance_; }
    void End(INT_PTR result) { EndDialog(hwnd_, result); }

    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Init();
    int TitleWidth() const;
    void Finish();

    std::wstring caption_;
    int width_, height_;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    HFONT font_ = nullptr;
    HINSTANCE instance_ = nullptr;
    int neededWidth_ = 0;  // at the dialog's scale
};

}  // namespace linamp::win32
