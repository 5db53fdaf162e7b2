/*
 * Holds the wait, COM port and USB ID windows as constant data, and words the results that depend
 * on a port, a driver or a device. The Acquire button's path is AcquireAnswerOf: it goes from
 * driver to device count to reading the one device, stops at the first obstacle, and returns the
 * box's text either way. Device access comes in as callbacks, so the decision itself needs no USB
 * link.
 */
#include "session/WindowTexts.h"

#include <cctype>

namespace linamp {

namespace {
using F = FontSpec;
// Blue is the high byte and red the low one, so 0x00FFFF is green plus red, yellow; read as RRGGBB
// it would be cyan.
constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kLime = 0x00FF00, kYellow = 0x00FFFF;
}  // namespace

const WaitWindowLayout& WaitWindow() {
    static constexpr WaitWindowLayout w{
        .size = {245, 101},
        .barMax = 300,
        .abortText = "Abort process",
        .gap = 9,
        .barHeight = 18,
        .buttonHeight = 25,
        .buttonMinWidth = 100,
    };
    return w;
}

const ComDialogLayout& ComDialog() {
    // Places are relative to the client area and don't adjust to each other: moving the readout
    // means moving the label, and a new client width means placing the buttons again.
    static constexpr ComDialogLayout d{
        .caption = "Linamp_232: Virtual Com Port ",
        .client = {218, 160},
        .bevel = {16, 19, 185, 86},
        // As tall as the readout and centred beside it, its right edge 8 short of it.
        .label = {"Label1", "&COM Port:", {45, 40, 49, 20}},
        .readout = {"stReadout", "", {102, 40, 73, 20}},
        .readoutFont = {"MS Sans Serif", 13, F::Unit::Pixels, F::kBold},
        .readoutBack = kBlack,
        .scrollBar = {"sbSet", "", {31, 72, 154, 16}},
        .maxPort = 256,
        .smallStep = 1,
        .largeStep = 16,
        .device = {"stDevice", "", {20, 89, 177, 14}},
        .deviceFont = {nullptr, 10, F::Unit::Pixels},
        .ok = {"OKBtn", "OK", {31, 120, 75, 25}},
        .cancel = {"CancelBtn", "Cancel", {111, 120, 75, 25}},
    };
    return d;
}

ComReadout ComReadoutOf(int port) {
    // Position 0 stands for no port, so the scroll range is 0 to maxPort and its last position
    // reads "COM256".
    if (port == 0) return {"NONE", kYellow};
    return {"COM" + std::to_string(port), kLime};
}

const UsbDialogLayout& UsbDialog() {
    // OK and Cancel are centred as a pair: 79 free on the left, and 313 - (159 + 75) = 79 on the
    // right. A change of client width must shift both.
    static constexpr UsbDialogLayout d{
        .caption = "Linamp_USB: Configure connection",
        .client = {313, 158},
        .bevel = {9, 8, 297, 105},
        .label = {"StaticText1", "FTDI device ID string", {20, 15, 105, 17}},
        .id = {"stID", "", {20, 35, 129, 17}},
        .idFont = {"Courier", 13, F::Unit::Pixels, F::kNormal, "Courier New"},
        .idBack = kWhite,
        .idText = kBlack,
        .check = {"cbID", "&Enable ID Addressing", {168, 35, 128, 17}},
        .acquire = {"btnAcquire", "&Acquire ID string", {20, 73, 129, 25}},
        .ok = {"OKBtn", "OK", {79, 124, 75, 25}},
        .cancel = {"CancelBtn", "Cancel", {159, 124, 75, 25}},
        .boxCaption = "Linamp_USB",
    };
    return d;
}

namespace acquiretext {
const char* const NoDevice =
    "There is no USB device linked to the system.\n"
    "Please connect an ORVANT linear amplifier\n"
    "and try pressing \"Acquire ID string\" again.";
const char* const SeveralDevices =
    "There is more than 1 USB device linked to the system.\n"
    "Please disconnect all but the ORVANT linear amplifier\n"
    "and try pressing \"Acquire ID string\" again.";
const char* const ReadFailed =
    "Data acquisition error thru the USB data-link.\n"
    "Try pressing \"Acquire ID string\" again.";
}  // namespace acquiretext

std::string AcquiredText(const std::string& id) {
    // The brackets show where the string begins and ends, so blanks at either side can be seen.
    return "USB_ID string [" + id + "] has been\ncorrectly acquired thru the USB data-link.";
}

const char* SessionEndHeldText() {
    return "A firmware update of the ORVANT linear amplifier is running. "
           "Ending now would cut the transfer: please wait until it is over.";
}

std::string NoDriverText(const OpenFailure& driver) {
    // A copy, because the mend is extended below and the caller's failure must stay as it was.
    OpenFailure said = driver;
    // Added only to an existing mend; with none, the text would gain a clause starting with a
    // comma. "Load the module" becomes "Load the module, then try pressing…".
    said.mend += said.mend.empty() ? "" : ", then try pressing \"Acquire ID string\" again";
    // Described after the mend is extended, so the added words are part of the text. The cast to
    // unsigned char below matters for a first byte above 127: as a negative char it would be
    // outside what toupper accepts.
    std::string text = Describe(said);
    // A box's text opens with a capital, as the other three do.
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

AcquireAnswer AcquireAnswerOf(const OpenFailure& driver,
                              const std::function<std::uint32_t()>& countDevices,
                              const std::function<AcquireRead()>& readOne) {
    // No driver is no device list at all, not an empty one.
    if (driver.Known()) return {false, "", NoDriverText(driver)};
    // Reached only with a usable driver, so 0 here really means that nothing is attached.
    const std::uint32_t devices = countDevices();
    if (devices == 0) return {false, "", acquiretext::NoDevice};
    if (devices > 1) return {false, "", acquiretext::SeveralDevices};
    // Exactly one device is left at this point, so there is no question which one the string
    // belongs to.
    const AcquireRead read = readOne();
    // Either value being non-zero rejects the read. The serial that came with it is dropped and
    // the answer's id stays empty.
    if (read.status != 0 || read.flags != 0) return {false, "", acquiretext::ReadFailed};
    return {true, read.serial, AcquiredText(read.serial)};
}

}  // namespace linamp
