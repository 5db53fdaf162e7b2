#include "ui/win32/DisplayAccessible.h"

#include <oleacc.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "ui/win32/WinText.h"

namespace linamp::win32 {

namespace {

using namespace std::chrono_literals;

bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// Answers what is ours (name, value, role, read only) and hands the rest to
// the standard object of the window.
class DisplayObject final : public IAccessible, public IOleWindow {
public:
    DisplayObject(HWND display, IAccessible* standard, std::shared_ptr<DisplayTextSource> source)
        : display_(display), standard_(standard), source_(std::move(source)) {}
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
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
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return ULONG(left);
    }

    // IDispatch: no type information; readers call the methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible: ours.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!IsSelf(child)) return standard_->get_accName(child, name);
        return Text(kDisplayAccessibleName, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (!IsSelf(child)) return standard_->get_accValue(child, value);
        if (!value) return E_POINTER;
        *value = nullptr;
        if (!source_->text) return CO_E_OBJNOTCONNECTED;  // the window is gone
        return Text(Wide(source_->text()).c_str(), value);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!IsSelf(child)) return standard_->get_accRole(child, role);
        if (!role) return E_POINTER;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_TEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        const HRESULT hr = standard_->get_accState(child, state);
        if (SUCCEEDED(hr) && IsSelf(child) && state->vt == VT_I4)
            state->lVal |= STATE_SYSTEM_READONLY;
        return hr;
    }

    // IAccessible: the window's.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return standard_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return standard_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
        return standard_->get_accHelp(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        return standard_->get_accKeyboardShortcut(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
        return standard_->get_accDefaultAction(child, text);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    // Read only.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

    // IOleWindow: which window the object is, for WindowFromAccessibleObject.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = display_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    ~DisplayObject() { standard_->Release(); }

    static HRESULT Text(const wchar_t* text, BSTR* out) {
        if (!out) return E_POINTER;
        *out = SysAllocString(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    LONG refs_ = 1;
    HWND display_;
    IAccessible* standard_;
    std::shared_ptr<DisplayTextSource> source_;
};

}  // namespace

LRESULT AnswerDisplayObject(HWND display, WPARAM wParam, LPARAM lParam,
                            const std::shared_ptr<DisplayTextSource>& source) {
    // The object id comes as a DWORD, sign-extended or not.
    if (LONG(DWORD(lParam)) != OBJID_CLIENT) return 0;
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(display, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&standard))))
        return 0;
    auto* object = new DisplayObject(display, standard, source);
    // The reader's reference is the one the result holds.
    const LRESULT result =
        LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
    object->Release();
    return result > 0 ? result : 0;
}

DisplayAnnouncer::DisplayAnnouncer(HWND display, std::function<std::string()> text)
    : display_(display), text_(std::move(text)), throttle_(250ms) {}

DisplayAnnouncer::~DisplayAnnouncer() {
    if (armed_) KillTimer(display_, kTimerId);
}

void DisplayAnnouncer::Changed() {
    if (throttle_.Changed(ChangeThrottle::Clock::now()))
        Announce();
    else
        Arm();
}

void DisplayAnnouncer::Expired() {
    KillTimer(display_, kTimerId);
    armed_ = false;
    if (throttle_.Expired(ChangeThrottle::Clock::now()))
        Announce();
    else
        Arm();  // a timer may run out a little before the throttle's clock
}

void DisplayAnnouncer::Arm() {
    const auto due = throttle_.Due();
    if (!due || armed_) return;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*due - ChangeThrottle::Clock::now());
    armed_ = SetTimer(display_, kTimerId, UINT(std::max<long long>(wait.count(), 1)), nullptr) != 0;
}

void DisplayAnnouncer::Announce() {
    // Nobody listening: no text is made, and the next listener hears it all.
    if (!IsWinEventHookInstalled(EVENT_OBJECT_VALUECHANGE)) {
        known_ = false;
        return;
    }
    std::string now = text_();
    if (known_ && now == announced_) return;
    announced_ = std::move(now);
    known_ = true;
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, display_, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace linamp::win32
