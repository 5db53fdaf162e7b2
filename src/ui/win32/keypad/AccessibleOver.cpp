/*
 * Answers screen readers for one window by mixing two sources: the derived object's own knowledge
 * and the standard accessible object it wraps. Requests about the window itself go first to
 * OwnText, OwnRole or AddedState; requests about children, and whatever the derived object leaves
 * open, go to standard_. The object counts its own references and deletes itself at zero, so it
 * belongs on the heap, where Make puts it with a count of one. Answer gives that first reference
 * up, after which only the reader's references keep the object alive.
 */
#include "ui/win32/keypad/AccessibleOver.h"

namespace linamp::win32 {

namespace {

// A child of any other variant type or number is left to the standard object.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

}  // namespace

AccessibleOver::~AccessibleOver() {
    // Gives back the reference that came with the standard object when Make created it.
    standard_->Release();
}

LRESULT AccessibleOver::Answer(WPARAM wParam) {
    // The reader's reference is the one the result holds.
    const LRESULT result =
        LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(this));
    // If LresultFromObject failed, nobody else holds a reference and this deletes the object, so
    // no member may be touched from here on.
    Release();
    return result > 0 ? result : 0;
}

// Both bases derive from IUnknown, so the cast has to choose one. IUnknown must come out as the
// same pointer at every call, as COM compares objects by it; here that is the IAccessible side.
HRESULT AccessibleOver::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) ||
        riid == __uuidof(IAccessible)) {
        *out = static_cast<IAccessible*>(this);
    } else if (riid == __uuidof(IOleWindow)) {
        *out = static_cast<IOleWindow*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG AccessibleOver::AddRef() {
    return ULONG(InterlockedIncrement(&refs_));
}

ULONG AccessibleOver::Release() {
    // The count is kept in a local because the object may be gone by the return.
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
}

HRESULT AccessibleOver::GetTypeInfoCount(UINT* count) {
    // A count of zero tells callers not to ask for type information, in line with the E_NOTIMPL
    // answers below.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT AccessibleOver::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}
HRESULT AccessibleOver::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
HRESULT AccessibleOver::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                               UINT*) {
    return E_NOTIMPL;
}

// Common path of name, description and value. The member pointer names the standard object's
// matching getter, used when the request is for a child or OwnText succeeds without a text. A
// failure of OwnText is passed on instead of being covered by the standard answer.
HRESULT AccessibleOver::Text(AccText which, VARIANT child, BSTR* out,
                             HRESULT (STDMETHODCALLTYPE IAccessible::*standard)(VARIANT, BSTR*)) {
    if (!IsSelf(child)) return (standard_->*standard)(child, out);
    if (!out) return E_POINTER;
    *out = nullptr;
    std::optional<std::wstring> text;
    const HRESULT hr = OwnText(which, text);
    if (FAILED(hr)) return hr;
    if (!text) return (standard_->*standard)(child, out);
    *out = SysAllocStringLen(text->data(), UINT(text->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT AccessibleOver::get_accName(VARIANT child, BSTR* name) {
    return Text(AccText::Name, child, name, &IAccessible::get_accName);
}
HRESULT AccessibleOver::get_accDescription(VARIANT child, BSTR* text) {
    return Text(AccText::Description, child, text, &IAccessible::get_accDescription);
}
HRESULT AccessibleOver::get_accValue(VARIANT child, BSTR* value) {
    return Text(AccText::Value, child, value, &IAccessible::get_accValue);
}
HRESULT AccessibleOver::get_accRole(VARIANT child, VARIANT* role) {
    // Without an own role the whole request, null pointer included, goes to the standard object.
    const auto own = IsSelf(child) ? OwnRole() : std::nullopt;
    if (!own) return standard_->get_accRole(child, role);
    if (!role) return E_POINTER;
    role->vt = VT_I4;
    role->lVal = *own;
    return S_OK;
}
HRESULT AccessibleOver::get_accState(VARIANT child, VARIANT* state) {
    // The standard state comes first, as the added bits are only or-ed into it: they can set a
    // state but not clear one. A failure or an answer that is not a number stays untouched.
    const HRESULT hr = standard_->get_accState(child, state);
    if (SUCCEEDED(hr) && IsSelf(child) && state->vt == VT_I4) state->lVal |= AddedState();
    return hr;
}

// From here to accDoDefaultAction the requests are passed on unchanged, for the window itself too.
HRESULT AccessibleOver::get_accParent(IDispatch** parent) {
    return standard_->get_accParent(parent);
}
HRESULT AccessibleOver::get_accChildCount(LONG* count) {
    return standard_->get_accChildCount(count);
}
HRESULT AccessibleOver::get_accChild(VARIANT child, IDispatch** out) {
    return standard_->get_accChild(child, out);
}
HRESULT AccessibleOver::get_accHelp(VARIANT child, BSTR* text) {
    return standard_->get_accHelp(child, text);
}
HRESULT AccessibleOver::get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) {
    return standard_->get_accHelpTopic(file, child, topic);
}
HRESULT AccessibleOver::get_accKeyboardShortcut(VARIANT child, BSTR* text) {
    return standard_->get_accKeyboardShortcut(child, text);
}
HRESULT AccessibleOver::get_accFocus(VARIANT* child) {
    return standard_->get_accFocus(child);
}
HRESULT AccessibleOver::get_accSelection(VARIANT* children) {
    return standard_->get_accSelection(children);
}
HRESULT AccessibleOver::get_accDefaultAction(VARIANT child, BSTR* text) {
    return standard_->get_accDefaultAction(child, text);
}
HRESULT AccessibleOver::accSelect(LONG flags, VARIANT child) {
    return standard_->accSelect(flags, child);
}
HRESULT AccessibleOver::accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                    VARIANT child) {
    return standard_->accLocation(left, top, width, height, child);
}
HRESULT AccessibleOver::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
    return standard_->accNavigate(direction, start, end);
}
HRESULT AccessibleOver::accHitTest(LONG x, LONG y, VARIANT* child) {
    return standard_->accHitTest(x, y, child);
}
HRESULT AccessibleOver::accDoDefaultAction(VARIANT child) {
    return standard_->accDoDefaultAction(child);
}

HRESULT AccessibleOver::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = window_;
    return S_OK;
}

}  // namespace linamp::win32
