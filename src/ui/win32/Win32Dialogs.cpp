/*
 * Builds the About box, the keys page and the COM port chooser on ModalDialog, and draws the panel
 * picture used by the About box and the program icon. Each dialog's Build makes its fonts and
 * controls, and its Message frees those fonts at WM_DESTROY. In the COM port dialog the scroll bar
 * itself holds the current number, and a change of it goes through sbSetChange, which rewrites the
 * readout and the two device lines. Choose carries the number in through start_ and out through
 * chosen_, which is filled as the window is destroyed.
 */
#include "ui/win32/Win32Dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <tuple>

#include "cli/Version.h"
#include "session/KeysHelp.h"
#include "ui/win32/Win32Resources.h"
#include "ui/win32/WinText.h"
#include "ui/win32/keypad/Win32Keypad.h"

namespace linamp::win32 {

namespace {

constexpr int kPictureId = 100, kReadoutId = 101, kScrollId = 102;
// The network lines' answer is waiting: posted by the probe's worker.
constexpr UINT kReachAnswered = WM_APP + 1;
// The COM port dialog's state line: three lines of its small font under the
// device line, the frame, buttons and dialog as much taller.
constexpr int kDeviceStateHeight = 42;
Box DeviceStateBox() {
    const Box& device = ComDialog().device.box;
    return {device.left, device.Bottom(), device.width, kDeviceStateHeight};
}
// The frame must end 4 units below the state line. With a device line ending at 120 and a frame
// ending at 128, the growth is 120 + 42 + 4 - 128 = 38. The dialog's height, the frame and the
// buttons all take this one figure, which keeps them in step.
int ComDialogGrowth() {
    return DeviceStateBox().Bottom() + 4 - ComDialog().bevel.Bottom();
}

// The picture's shapes on a 41 x 41 grid, scaled into area.
struct Grid {
    // A reference, so the RECT handed in must outlive the grid.
    const RECT& area;
    // Adding 0.5 before the cut to int rounds to the nearest pixel. In an area 32 pixels wide that
    // starts at 0, grid 5 gives 5 * 32 / 41 + 0.5 = 4.40, so pixel 4.
    int At(double v, bool x) const {
        const int extent = x ? area.right - area.left : area.bottom - area.top;
        return (x ? area.left : area.top) + int(v * extent / 41.0 + 0.5);
    }
    // Both edges are rounded from their grid positions, not the width by itself, so shapes that
    // share a grid line share a pixel edge at any size.
    RECT Rect(double l, double t, double w, double h) const {
        return {At(l, true), At(t, false), At(l + w, true), At(t + h, false)};
    }
};

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace

// Paints from back to front. Nothing outside the rounded case is touched, so the caller must have
// filled the background first.
void DrawPanelPicture(HDC dc, const RECT& area) {
    const Grid g{area};
    HBRUSH caseBrush = CreateSolidBrush(RGB(40, 44, 52));
    HGDIOBJ oldBrush = SelectObject(dc, caseBrush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const RECT body = g.Rect(1, 5, 39, 31);
    // A difference of two positions, so that area's left offset drops out. At 16 pixels wide 8
    // units come to 3 pixels; the floor of 2 keeps tiny icons rounded.
    const int round = std::max(2, g.At(8, true) - g.At(0, true));
    // With the null pen GDI draws this shape one pixel short at the right and bottom; the + 1
    // makes up for it, here and for the lamp.
    RoundRect(dc, body.left, body.top, body.right + 1, body.bottom + 1, round, round);
    Fill(dc, g.Rect(5, 9, 31, 14), RGB(180, 205, 187));
    for (int i = 0; i < 6; ++i) Fill(dc, g.Rect(7 + 4.5 * i, 17, 3, 4), RGB(0, 0, 0));
    Fill(dc, g.Rect(7, 11, 20, 2), RGB(0, 0, 0));
    HBRUSH lamp = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(dc, lamp);
    const RECT l = g.Rect(30, 27, 5, 5);
    Ellipse(dc, l.left, l.top, l.right + 1, l.bottom + 1);
    Fill(dc, g.Rect(6, 28, 9, 3), RGB(192, 192, 192));
    Fill(dc, g.Rect(17, 28, 9, 3), RGB(192, 192, 192));
    // The old objects go back first, because a brush must not be deleted while it is selected into
    // a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(lamp);
    DeleteObject(caseBrush);
}

// Draws the picture in colour and its outline as a one-bit mask. CreateIconIndirect copies both
// bitmaps, so they are deleted here, while the icon returned is the caller's to destroy.
HICON MakeProgramIcon(int size) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would be monochrome too.
    HBITMAP colour = CreateCompatibleBitmap(screen, size, size);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    const RECT all{0, 0, size, size};
    HGDIOBJ old = SelectObject(dc, colour);
    // Black is needed outside the case: where the mask is white the colour is XORed onto the
    // desktop, and black leaves that unchanged.
    Fill(dc, all, RGB(0, 0, 0));
    DrawPanelPicture(dc, all);
    // The mask: the case opaque, the rest shows the desktop.
    SelectObject(dc, mask);
    Fill(dc, all, RGB(255, 255, 255));
    const Grid g{all};
    const RECT body = g.Rect(1, 5, 39, 31);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // Must equal the rounding in DrawPanelPicture, or the mask would cut into the case or leave
    // black corners. The rectangle starts at 0, so no offset has to be taken off.
    const int round = std::max(2, g.At(8, true));
    RoundRect(dc, body.left, body.top, body.right + 1, body.bottom + 1, round, round);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return icon;
}

HICON ProgramIcon(HINSTANCE instance, int size) {
    if (HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(LINAMP_ICON_ID), IMAGE_ICON, size, size,
                                 LR_DEFAULTCOLOR))
        return static_cast<HICON>(icon);
    return MakeProgramIcon(size);
}

// LR_SHARED means the handle must not go to DestroyIcon. A window class can outlive the window
// object, so it needs icons that no object destroys.
HICON ClassIcon(HINSTANCE instance, int size) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(LINAMP_ICON_ID), IMAGE_ICON,
                                         size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

// ---- About ----------------------------------------------------------------

THelpDlg::THelpDlg(const ProgramProfile& profile, std::string note)
    : ModalDialog(Wide(profile.helpCaption), 313, 214), profile_(profile), note_(std::move(note)) {}

void THelpDlg::Build() {
    // A control only borrows the font it gets by WM_SETFONT, so both fonts are members and live
    // until WM_DESTROY.
    nameFont_ = MessageFont(Dpi(), FW_BOLD, true, 18);
    boldFont_ = MessageFont(Dpi(), FW_BOLD, true);
    Add(WC_STATICW, L"", SS_ETCHEDFRAME, -1, 8, 8, 297, 161);
    picture_ = Add(WC_STATICW, L"", SS_OWNERDRAW, kPictureId, 24, 24, 41, 41);
    HWND name = Add(WC_STATICW, Wide(profile_.programName), SS_NOPREFIX, -1, 80, 28, 210, 30);
    SendMessageW(name, WM_SETFONT, reinterpret_cast<WPARAM>(nameFont_), FALSE);
    HWND subtitle = Add(WC_STATICW, Wide(profile_.helpSubtitle), SS_NOPREFIX, -1, 80, 68, 215, 24);
    SendMessageW(subtitle, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
    // What --version prints, so that a report names the same build either way.
    Add(WC_STATICW, L"Version " + Wide(VersionText()), SS_NOPREFIX, -1, 80, 92, 215, 20, true);
    if (!note_.empty()) Add(WC_STATICW, Wide(note_), SS_NOPREFIX, -1, 24, 116, 265, 48);
    Add(WC_BUTTONW, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 119, 178, 75, 25, true, 16);
}

bool THelpDlg::Message(UINT msg, WPARAM, LPARAM lParam, INT_PTR* result) {
    if (msg == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->hwndItem != picture_) return false;
        // The picture leaves its margin and corners unpainted, so the dialog's face colour goes
        // down first.
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
        DrawPanelPicture(item->hDC, item->rcItem);
        *result = TRUE;
        return true;
    }
    if (msg == WM_DESTROY) {
        DeleteObject(nameFont_);
        DeleteObject(boldFont_);
        nameFont_ = boldFont_ = nullptr;
    }
    return false;
}

// ---- keyboard and mouse -------------------------------------------------------

TKeysHelpDlg::TKeysHelpDlg(const ProgramProfile& profile)
    : ModalDialog(Wide(KeysHelpCaption(profile)), 700, 480),
      text_(CrLfLines(KeysHelpPage(profile))) {}

void TKeysHelpDlg::Build() {
    // The font is made twice: the first gives the size for this density, and its description,
    // marked as fixed pitch, makes the second. The mark steers Windows to another fixed-pitch face
    // where Courier New is missing, so the columns still line up.
    fixedFont_ = MessageFont(Dpi(), FW_NORMAL, false, 0, L"Courier New");
    LOGFONTW look{};
    GetObjectW(fixedFont_, sizeof look, &look);
    look.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    DeleteObject(fixedFont_);
    fixedFont_ = CreateFontIndirectW(&look);
    // OK first: it takes the focus, and the text is not shown all selected.
    Add(WC_BUTTONW, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 312, 444, 75, 25, true, 16);
    // ES_AUTOHSCROLL stops the edit from wrapping long lines, which would break the columns.
    HWND text = Add(WC_EDITW, text_,
                    ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
                        WS_HSCROLL | WS_TABSTOP,
                    kTextId, 8, 8, 684, 426, false, 0, WS_EX_CLIENTEDGE);
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), FALSE);
}

bool TKeysHelpDlg::Message(UINT msg, WPARAM, LPARAM, INT_PTR*) {
    if (msg == WM_DESTROY && fixedFont_) {
        DeleteObject(fixedFont_);
        fixedFont_ = nullptr;
    }
    return false;
}

// ---- COM port ---------------------------------------------------------------

int ScrollTo(int position, int request, int trackPosition, int max, int largeStep) {
    // Requests without a move of their own, such as SB_ENDSCROLL, fall to the default and keep the
    // position.
    switch (request) {
        case SB_LINELEFT:
            position -= 1;
            break;
        case SB_LINERIGHT:
            position += 1;
            break;
        case SB_PAGELEFT:
            position -= largeStep;
            break;
        case SB_PAGERIGHT:
            position += largeStep;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            position = trackPosition;
            break;
        case SB_LEFT:
            position = 0;
            break;
        case SB_RIGHT:
            position = max;
            break;
        default:
            break;
    }
    // Clamping last lets the cases overshoot: with max 256 and a page of 16, a page right from 250
    // gives 266 and ends at 256. max must not be negative.
    return std::clamp(position, 0, max);
}

TdlgCom::TdlgCom()
    : ModalDialog(Wide(ComDialog().caption), ComDialog().client.width,
                  ComDialog().client.height + ComDialogGrowth()) {}

TdlgCom::~TdlgCom() = default;

// port is written only on OK. With a top of 256, a caller's 300 opens the dialog at 256 but is
// still 300 after Cancel.
bool TdlgCom::Choose(HINSTANCE instance, HWND owner, int& port) {
    start_ = std::clamp(port, 0, ComDialog().maxPort);  // out of range lands at the nearer end
    chosen_ = start_;
    if (Run(instance, owner) != IDOK) return false;
    port = chosen_;
    return true;
}

int TdlgCom::Position() const {
    return GetScrollPos(sbSet_, SB_CTL);
}

// The controls are added in the order in which Tab visits them: scroll bar, OK, Cancel.
void TdlgCom::Build() {
    const ComDialogLayout& look = ComDialog();
    readoutFont_ = FontOf(look.readoutFont, Dpi());
    smallFont_ = FontOf(look.deviceFont, Dpi());
    black_ = CreateSolidBrush(look.readoutBack);
    const Box& bevel = look.bevel;
    const int grow = ComDialogGrowth();
    Add(WC_STATICW, L"", SS_ETCHEDFRAME, -1, bevel.left, bevel.top, bevel.width,
        bevel.height + grow);
    // Right-aligned up to the readout: widened to the left for its text.
    Add(WC_STATICW, look.label, SS_RIGHT | SS_CENTERIMAGE, -1, true, 4);
    sbSet_ = Add(WC_SCROLLBARW, look.scrollBar, SBS_HORZ | WS_TABSTOP, kScrollId);
    // The page is 0 because Windows stops the thumb at max - page + 1 for a larger one, which
    // could put the highest ports out of reach.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, look.maxPort, 0, start_, 0};
    SetScrollInfo(sbSet_, SB_CTL, &info, FALSE);
    for (const auto& [place, style, id] :
         {std::tuple{&look.ok, BS_DEFPUSHBUTTON, IDOK}, {&look.cancel, BS_PUSHBUTTON, IDCANCEL}}) {
        const Box& b = place->box;
        Add(WC_BUTTONW, Wide(place->text), DWORD(style) | WS_TABSTOP, id, b.left, b.top + grow,
            b.width, b.height);
    }
    stReadout_ = Add(WC_STATICW, look.readout, SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOPREFIX,
                     kReadoutId);
    SendMessageW(stReadout_, WM_SETFONT, reinterpret_cast<WPARAM>(readoutFont_), FALSE);
    // What the number opens: the device path of the port, or the port on
    // the network (a long entry path cut in the middle) and what its server
    // says, over up to three lines.
    stDevice_ = Add(WC_STATICW, look.device, SS_CENTER | SS_NOPREFIX | SS_PATHELLIPSIS, kDeviceId);
    SendMessageW(stDevice_, WM_SETFONT, reinterpret_cast<WPARAM>(smallFont_), FALSE);
    const Box state = DeviceStateBox();
    stDeviceState_ = Add(WC_STATICW, L"", SS_CENTER | SS_NOPREFIX, kDeviceStateId, state.left,
                         state.top, state.width, state.height);
    SendMessageW(stDeviceState_, WM_SETFONT, reinterpret_cast<WPARAM>(smallFont_), FALSE);
    // The callback may run on the worker's thread, so it holds a copy of the handle and only
    // posts; the controls are written when the message arrives.
    const HWND self = hwnd_;
    network_ =
        std::make_unique<NetworkPortLines>([self] { PostMessageW(self, kReachAnswered, 0, 0); });
    // Comes last, as it writes to the statics and asks network_.
    sbSetChange();
}

void TdlgCom::sbSetChange() {
    const int n = Position();
    SetWindowTextW(stReadout_, Wide(ComReadoutOf(n).text).c_str());
    // The readout's colour depends on the number too; the repaint asks for it by
    // WM_CTLCOLORSTATIC.
    InvalidateRect(stReadout_, nullptr, TRUE);
    if (const auto lines = network_->For(n)) {
        SetWindowTextW(stDevice_, Wide(lines->device).c_str());
        SetWindowTextW(stDeviceState_, Wide(lines->state).c_str());
        return;
    }
    // Port 0 shows no path. The prefix is the form Windows needs to open ports above COM9.
    SetWindowTextW(stDevice_, n != 0 ? (L"\\\\.\\COM" + std::to_wstring(n)).c_str() : L"");
    SetWindowTextW(stDeviceState_, L"");
}

bool TdlgCom::Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    switch (msg) {
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) != sbSet_) return false;
            {
                // The message itself has only 16 bits for the thumb's position, so the bar is
                // asked for the full value.
                SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
                GetScrollInfo(sbSet_, SB_CTL, &info);
                const int to = ScrollTo(Position(), LOWORD(wParam), info.nTrackPos,
                                        ComDialog().maxPort, ComDialog().largeStep);
                if (to != Position()) {
                    SetScrollPos(sbSet_, SB_CTL, to, TRUE);
                    sbSetChange();
                }
            }
            *result = 0;
            return true;
        case WM_CTLCOLORSTATIC:
            // The returned brush fills the control round its text, so it has the colour given to
            // SetBkColor and must stay alive while the dialog is up.
            if (reinterpret_cast<HWND>(lParam) != stReadout_) return false;
            {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetBkColor(dc, ComDialog().readoutBack);
                SetTextColor(dc, ComReadoutOf(Position()).colour);  // 0x00BBGGRR is a COLORREF
                *result = reinterpret_cast<INT_PTR>(black_);
            }
            return true;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) != sbSet_) return false;
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            *result = TRUE;
            // Answering TRUE keeps the default handling from putting the arrow back.
            return true;
        case kReachAnswered:
            if (const auto state = network_ ? network_->TakeAnswer() : std::nullopt)
                SetWindowTextW(stDeviceState_, Wide(*state).c_str());
            *result = 0;
            return true;
        case WM_DESTROY:
            // The last moment to read the number: WM_DESTROY reaches the dialog before its child
            // windows are destroyed.
            chosen_ = Position();
            network_.reset();  // joined while the window it posts to still stands
            DeleteObject(readoutFont_);
            DeleteObject(smallFont_);
            DeleteObject(black_);
            readoutFont_ = smallFont_ = nullptr;
            black_ = nullptr;
            return false;
    }
    return false;
}

}  // namespace linamp::win32
