/*
 * Holds the two constant tables that make one code base behave as the USB or the serial program.
 * Each accessor builds its table on the first call and returns a reference to that same object
 * every time, so callers can keep the reference. The text fields are views of string literals,
 * which live as long as the program.
 */
#include "profile/ProgramProfile.h"

namespace linamp {

const ProgramProfile& UsbProfile() {
    // The initializers must stay in the order the struct declares its fields, and a field left out
    // would silently become zero, false or empty. Rgb puts red in the low byte, so Rgb(187, 205,
    // 180) is stored as 0x00B4CDBB.
    static const ProgramProfile p{
        .link = LinkKind::Usb,
        .programName = "Linamp_USB",
        .mainCaption = "Linamp_USB - Rel. 120512_A",
        .configureCaption = "&Configure USB connection...",
        .helpCaption = "Linamp_USB: Help",
        .helpSubtitle = "ORVANT 7R-QD USB terminal",
        .waitCaption = "Linamp_USB: Connection in progress...",
        .keypadCaption = "Linamp_USB: Keypad",
        .jkeypadCaption = "Linamp_USB: JKeypad",
        .mutexName = "OneInstance_Linamp_USB_Allowed",
        .bringForwardMessage = "OnlyOne_Linamp_USB",
        .connectNowMessage = "AutoOpenConnection_USB",
        .configDialogMessage = "",
        .statusText1 = "CAN'T OPEN USB LINK...",
        .statusText4 = "FATAL ERROR ON USB LINK...",
        .offlineBackColor = Rgb(187, 205, 180),
        .onlineBackColor = Rgb(157, 255, 255),
        .foreColor = 0,
        .fallbackPresetItem = 1,
        .panel4Width = 150,
        .updateDisablesJKeypad = false,
        .checkPollPurge = true,
        .checkResponseDataRead = false,
        .checkAckRead = true,
        .drainByReading = true,
        .hasIdentification = false,
        .hasSetTimeouts = true,
    };
    return p;
}

const ProgramProfile& SerialProfile() {
    // The four check and drain flags are the reverse of the USB ones, and so are hasIdentification
    // and hasSetTimeouts, so protocol code tested with one profile has taken the other branches
    // under the other.
    static const ProgramProfile p{
        .link = LinkKind::Serial,
        .programName = "Linamp_232",
        .mainCaption = "Linamp_232 - Rel. 120512_B",
        .configureCaption = "&Virtual Com Port setting...",
        .helpCaption = "Linamp_232: Help",
        .helpSubtitle = "ORVANT 7R-QD RS-232 terminal",
        .waitCaption = "Linamp_232: Connection in progress...",
        .keypadCaption = "Linamp_232: Keypad",
        .jkeypadCaption = "Linamp_232: JKeypad",
        .mutexName = "OneInstanceLinampAllowed",
        .bringForwardMessage = "OnlyOneLinamp",
        .connectNowMessage = "AutoOpenConnection_232",
        .configDialogMessage = "AutoConfigConnection_232",
        .statusText1 = "CAN'T OPEN SERIAL LINK...",
        .statusText4 = "FATAL ERROR ON SERIAL LINK...",
        .offlineBackColor = Rgb(187, 205, 180),
        .onlineBackColor = Rgb(255, 255, 241),
        .foreColor = 0,
        .fallbackPresetItem = 3,
        .panel4Width = 160,
        .updateDisablesJKeypad = true,
        .checkPollPurge = false,
        .checkResponseDataRead = true,
        .checkAckRead = false,
        .drainByReading = false,
        .hasIdentification = true,
        .hasSetTimeouts = false,
    };
    return p;
}

}  // namespace linamp
