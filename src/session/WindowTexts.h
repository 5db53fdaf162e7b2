#pragma once
// The connection windows as data: the wait window, the COM port dialog of
// Linamp_232 and the USB ID dialog of Linamp_USB, with their texts, sizes,
// places, fonts and colours. Every front end builds them from this; places
// are the designed ones at 96 dpi, widened by a front end only where its
// fonts need more room.

#include <cstdint>
#include <functional>
#include <string>

#include "link/OpenFailure.h"
#include "profile/LayoutBox.h"

namespace linamp {

struct ControlPlace {
    const char* name;
    const char* text;  // with the '&' of its accelerator; empty: none, or set at run time
    Box box;
};

// The wait window: the attempts' bar, the reason under it while there is
// one, and the abort button, stacked with one gap around and between them.
struct WaitWindowLayout {
    BoxSize size;  // the window's, as it opens
    int barMax;    // pbWait's range is 0..barMax; each attempt moves it by 3
    const char* abortText;
    int gap, barHeight, buttonHeight, buttonMinWidth;
};
const WaitWindowLayout& WaitWindow();

struct ComDialogLayout {
    const char* caption;
    BoxSize client;
    Box bevel;
    ControlPlace label;    // right-aligned up to the readout, whose scroll bar it focuses
    ControlPlace readout;  // centred on a black ground
    FontSpec readoutFont;
    std::uint32_t readoutBack;  // 0x00BBGGRR
    ControlPlace scrollBar;
    int maxPort, smallStep, largeStep;
    ControlPlace device;  // what the number opens, under the scroll bar
    FontSpec deviceFont;
    ControlPlace ok, cancel;
};
const ComDialogLayout& ComDialog();

// The COM port dialog's readout for a scroll position: "COM7" in lime, or
// "NONE" in yellow for 0.
struct ComReadout {
    std::string text;
    std::uint32_t colour;  // 0x00BBGGRR
    bool operator==(const ComReadout&) const = default;
};
ComReadout ComReadoutOf(int port);

struct UsbDialogLayout {
    const char* caption;
    BoxSize client;
    Box bevel;
    ControlPlace label;
    ControlPlace id;  // the ID string: read-only, centred, bordered, on white
    FontSpec idFont;
    std::uint32_t idBack;
    std::uint32_t idText;  // on idBack whatever the desktop's text colour is
    ControlPlace check, acquire, ok, cancel;
    const char* boxCaption;  // of the Acquire button's boxes
};
const UsbDialogLayout& UsbDialog();

// The Acquire button's boxes: three errors, and the string acquired.
namespace acquiretext {
extern const char* const NoDevice;
extern const char* const SeveralDevices;
extern const char* const ReadFailed;
}  // namespace acquiretext
std::string AcquiredText(const std::string& id);
// The box when the driver can't be used: its reason, and its mend said once.
std::string NoDriverText(const OpenFailure& driver);

// Why the desktop session may not end now, while a firmware update runs:
// the desktop shows it beside the program's name.
const char* SessionEndHeldText();

// What the Acquire button finds: why the driver can't be used, or the one
// device's string, or why there is none. Devices are counted only with a
// driver, and the entry is read only when exactly one device is attached.
struct AcquireRead {
    int status;
    std::uint32_t flags;  // set (the device is open elsewhere, say): no string
    std::string serial;
};
struct AcquireAnswer {
    bool acquired;
    std::string id;    // when acquired
    std::string text;  // the box: the error, or the string acquired
    bool operator==(const AcquireAnswer&) const = default;
};
AcquireAnswer AcquireAnswerOf(const OpenFailure& driver,
                              const std::function<std::uint32_t()>& countDevices,
                              const std::function<AcquireRead()>& readOne);
// The same over the USB link's driver seam (its DriverProblem, CountDevices
// and GetDeviceDetail).
template <class Api>
AcquireAnswer AcquireAnswerFrom(Api& api) {
    return AcquireAnswerOf(
        api.DriverProblem(), [&] { return CountDevices(api); },
        [&] {
            const auto entry = GetDeviceDetail(api);
            return AcquireRead{int(entry.status), entry.flags, entry.serial};
        });
}

}  // namespace linamp
