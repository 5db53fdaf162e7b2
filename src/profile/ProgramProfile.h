#pragma once
// Everything that differs between Linamp_USB and Linamp_232, as data.
// Code asks the profile; it never tests a program name.

#include <cstdint>
#include <string_view>

namespace linamp {

enum class LinkKind { Usb, Serial };

struct ProgramProfile {
    LinkKind link;

    // Names and captions.
    std::string_view programName;      // message box caption, settings key
    std::string_view mainCaption;      // main window caption
    std::string_view configureCaption; // actConfigureConnection caption
    std::string_view helpCaption;
    std::string_view helpSubtitle;
    std::string_view waitCaption;
    std::string_view keypadCaption;
    std::string_view jkeypadCaption;

    // Single-instance guard and the requests between instances. The Qt
    // front end's first start connects by itself, with no message; the
    // Win32 one posts itself the connect request.
    std::string_view mutexName;
    std::string_view bringForwardMessage;
    std::string_view connectNowMessage;
    std::string_view configDialogMessage;  // empty: the program has no such request

    // Status texts 1 and 4 of the link error table.
    std::string_view statusText1;
    std::string_view statusText4;

    // Display colours, 0x00BBGGRR.
    std::uint32_t offlineBackColor;
    std::uint32_t onlineBackColor;
    std::uint32_t foreColor;

    int fallbackPresetItem;  // replaces a stored preset item outside 1..5
    int panel4Width;         // status bar panel 4, pixels
    bool updateDisablesJKeypad;

    // Protocol flavour of the link.
    bool checkPollPurge;          // poll exchange passes Purge's status to CheckStatus
    bool checkResponseDataRead;   // ReadResponse checks the status of the data block read
    bool checkAckRead;            // ReadAck checks its read's status
    bool drainByReading;          // DrainInput reads until empty (else: one Purge)
    bool hasIdentification;       // firmware update asks for the package key first
    bool hasSetTimeouts;          // link timeouts switch to 3000 ms during an update
};

const ProgramProfile& UsbProfile();
const ProgramProfile& SerialProfile();

// Colour helpers for 0x00BBGGRR values.
constexpr std::uint8_t RedOf(std::uint32_t c) { return c & 0xFF; }
constexpr std::uint8_t GreenOf(std::uint32_t c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(std::uint32_t c) { return (c >> 16) & 0xFF; }
constexpr std::uint32_t Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}

}  // namespace linamp
