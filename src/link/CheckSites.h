#pragma once
// Every place whose link result goes to CheckStatus, with the fixed number an
// operator reads in the error box ("...  #[n]"). Each program numbers its own
// sites; 0 marks a site the program does not have. Numbers never change once
// shipped: add new sites at the end with new numbers.

#include <array>
#include <cstddef>

#include "profile/ProgramProfile.h"

namespace linamp {

enum class Site : int {
    ConnectOpen,        // ConnectLink: last Open status
    ConfigResetPipe,    // UsbLink::Configure steps 1..8
    ConfigReset,
    ConfigBaud,
    ConfigData,
    ConfigFlow,
    ConfigTimeouts,
    ConfigDtr,
    ConfigRts,
    PollPurge,          // tmrQueryTimer
    PollWrite,
    RespHeader,         // ReadResponse steps 1..7
    RespLength,
    RespLengthCheck,
    RespKind,
    RespStatus,
    RespData,
    RespChecksum,
    AckRead,            // ReadAck
    ConfirmRead,        // ReadConfirm
    DrainRead,          // DrainInput
    UpdateTimeouts,     // actLoadUpdateExecute: SetTimeouts(3000, 3000)
    IdentWrite,         // firmware key exchange
    IdentRead,
    BlockHeaderWrite,   // the three writes of a block header
    BlockTagWrite,
    BlockHeaderSumWrite,
    BlockDataHeadWrite, // the three writes of a block data frame
    BlockDataWrite,
    BlockDataSumWrite,
    EndFrameWrite,
    ClosingFrameWrite,
    Count
};

struct SiteNumbers {
    int usb;
    int serial;
};

inline constexpr std::array<SiteNumbers, static_cast<std::size_t>(Site::Count)> kSiteNumbers{{
    {1022, 2031},  // ConnectOpen
    {1061, 0},     // ConfigResetPipe
    {1063, 0},     // ConfigReset
    {1065, 2505},  // ConfigBaud (serial: a network port's settings)
    {1067, 2507},  // ConfigData
    {1069, 2509},  // ConfigFlow
    {1071, 0},     // ConfigTimeouts
    {1073, 0},     // ConfigDtr
    {1075, 0},     // ConfigRts
    {1104, 0},     // PollPurge
    {1106, 2115},  // PollWrite
    {1141, 2150},  // RespHeader
    {1144, 2153},  // RespLength
    {1147, 2156},  // RespLengthCheck
    {1151, 2160},  // RespKind
    {1154, 2163},  // RespStatus
    {0, 2166},     // RespData
    {1158, 2170},  // RespChecksum
    {1181, 0},     // AckRead
    {1192, 2201},  // ConfirmRead
    {1205, 0},     // DrainRead
    {1312, 0},     // UpdateTimeouts
    {0, 2340},     // IdentWrite
    {0, 2342},     // IdentRead
    {1388, 2397},  // BlockHeaderWrite
    {1390, 2399},  // BlockTagWrite
    {1392, 2401},  // BlockHeaderSumWrite
    {1401, 2410},  // BlockDataHeadWrite
    {1403, 2412},  // BlockDataWrite
    {1405, 2414},  // BlockDataSumWrite
    {1421, 2430},  // EndFrameWrite
    {1433, 2442},  // ClosingFrameWrite
}};

constexpr int SiteNumber(Site site, LinkKind kind) {
    const SiteNumbers& s = kSiteNumbers[static_cast<std::size_t>(site)];
    return kind == LinkKind::Usb ? s.usb : s.serial;
}

}  // namespace linamp
