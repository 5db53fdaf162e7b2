#pragma once
// The firmware update as the worker runs it: key exchange (Linamp_232),
// validation, start request, every block as header and data, end and closing
// frames, the ON pulse, and a clean-up on every way out.
//
// The window's side is UpdateHost. Its actions are locked before the run
// starts (the connection is updating) and unlocked, with polling restarted,
// once RunFirmwareUpdate has returned; an exception that leaves it is none of
// the package or link failures, which are handled here.

#include <chrono>
#include <cstdint>
#include <string>

#include "exchange/FrameIo.h"

namespace linamp {

inline constexpr const char* kTextValidation = "    PACKAGE VALIDATION IN PROGRESS...   ";
inline constexpr const char* kTextStarting = "       STARTING FIRMWARE UPDATE...      ";
inline constexpr const char* kTextSuccess = "    FIRMWARE SUCCESSFULLY UPDATED...    ";
inline constexpr const char* kTextFailed =
    "             PROCESS FAILED.            \n       FIRMWARE UPDATE ABORTED...       ";
inline constexpr const char* kTextInterrupted =
    "          PROCESS INTERRUPTED.          \n       FIRMWARE UPDATE ABORTED...       ";
// "    FIRMWARE UPDATE IN PROGRESS:%3d%%    "
std::string ProgressText(int percent);

inline constexpr int kStartTries = 10;
// Linamp_USB's link time-outs during an update, and after it.
inline constexpr std::uint32_t kUpdateTimeoutMs = 3000;
inline constexpr std::uint32_t kNormalTimeoutMs = 1200;
inline constexpr int kHeaderTries = 3;
inline constexpr int kDataTries = 3;

// Calls come on the worker; each returns once the main thread has done it.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    virtual void PostProgress(const std::string& text) = 0;
    // The package error box, the message with the reason under it (may be
    // empty); returns when the operator has dismissed it.
    virtual void ShowUpdateError(const std::string& message, const std::string& reason) = 0;
    virtual void ShowLinkError(const std::string& message) = 0;
    // The wait after the identification request; false when cut short by a stop.
    virtual bool Pause(std::chrono::milliseconds wait) = 0;
    // DTR and RTS as the ON key pulses them.
    virtual void PowerOnPulse() = 0;
};

struct UpdateJob {
    std::string path;  // the package's full path, as the file dialog gave it
    std::uint8_t packageKeyDefault;
    std::uint8_t packageKeyConstant;
    std::chrono::milliseconds identificationWait{3000};
};

void RunFirmwareUpdate(FrameIo& io, UpdateHost& host, const UpdateJob& job);

}  // namespace linamp
