/*
 * Turns link statuses into message text and, for positive ones, into exceptions. StatusText picks
 * the wording, LinkErrorMessage appends the site number, and StatusChecker::CheckStatus throws the
 * result as FT_Exception.
 */
#include "link/CheckStatus.h"

#include <array>
#include <cstdio>

namespace linamp {

std::string StatusText(const ProgramProfile& profile, LinkStatus status) {
    static constexpr std::array<const char*, 22> kTexts{
        "FT_OK",
        nullptr,  // per program
        "USB DEVICE NOT FOUND...",
        "FT_DEVICE_NOT_OPENED",
        nullptr,  // per program
        "FT_INSUFFICIENT_RESOURCES",
        "FT_INVALID_PARAMETER",
        "FT_INVALID_BAUD_RATE",
        "FT_DEVICE_NOT_OPENED_FOR_ERASE",
        "FT_DEVICE_NOT_OPENED_FOR_WRITE",
        "FT_FAILED_TO_WRITE_DEVICE",
        "FT_EEPROM_READ_FAILED",
        "FT_EEPROM_WRITE_FAILED",
        "FT_EEPROM_ERASE_FAILED",
        "FT_EEPROM_NOT_PRESENT",
        "FT_EEPROM_NOT_PROGRAMMED",
        "FT_INVALID_ARGS",
        "FT_NOT_SUPPORTED",
        "FT_OTHER_ERROR",
        "FT_DEVICE_LIST_NOT_READY",
        "FT_UNKNOWN_ERROR",
        "PROCESS ABORTED...",
    };
    if (status < 0) status = 0;
    // Everything from 22 up shares the last entry, so Aborted (1000) and Cancelled (1001) both
    // become index 21.
    const std::size_t index = status >= 22 ? 21 : static_cast<std::size_t>(status);
    // Entries 1 and 4 are null in the table and must be answered from the profile first: the last
    // return builds a std::string from the pointer.
    if (index == 1) return std::string(profile.statusText1);
    if (index == 4) return std::string(profile.statusText4);
    return kTexts[index];
}

std::string LinkErrorMessage(const ProgramProfile& profile, LinkStatus status, int siteNumber) {
    return StatusText(profile, status) + "  #[" + std::to_string(siteNumber) + "]";
}

void StatusChecker::CheckStatus(LinkStatus status, int siteNumber) const {
    // Negative values pass as success, in line with StatusText reading them as entry 0.
    if (status <= 0) return;
    throw FT_Exception(LinkErrorMessage(profile_, status, siteNumber));
}

}  // namespace linamp
