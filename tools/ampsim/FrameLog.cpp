/*
 * Turns received wire frames into readable one-line text and appends them to a log file. Record
 * puts a steady-clock time in front of what Describe returns; Describe is static and needs no open
 * file, so the same text can be had without logging. Open must have succeeded before Record does
 * anything, since a null file pointer makes it return silently. The file belongs to the object and
 * is closed with it.
 */
#include "FrameLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "protocol/PanelCommand.h"

namespace ampsim {

namespace {

// Labels are string literals, so the pointer stays valid and can go straight to %s. A code that is
// not listed comes back as "unknown", never as null.
const char* CodeName(std::uint8_t code) {
    using namespace linamp::cmd;
    switch (code) {
        case Input:
            return "INPUT";
        case BandMinus:
            return "BAND-";
        case BandPlus:
            return "BAND+";
        case Ant:
            return "ANT";
        case LMinus:
            return "L-";
        case LPlus:
            return "L+";
        case CMinus:
            return "C-";
        case CPlus:
            return "C+";
        case Tune:
            return "TUNE";
        case Off:
            return "OFF";
        case Power:
            return "POWER";
        case Display:
            return "DISPLAY";
        case Operate:
            return "OPERATE";
        case Cat:
            return "CAT";
        case LeftArrow:
            return "-";
        case RightArrow:
            return "+";
        case Set:
            return "SET";
        case TuneOperate:
            return "TUNE (OPERATE latched)";
        case InputDisplay:
            return "INPUT (DISPLAY latched)";
        case CPlusDisplay:
            return "C+ (DISPLAY latched)";
        case CMinusPower:
            return "C- (POWER latched)";
        case CPlusPower:
            return "C+ (POWER latched)";
        case CMinusCat:
            return "C- (CAT latched)";
        case CPlusCat:
            return "C+ (CAT latched)";
        case LMinusPower:
            return "L- (POWER latched)";
        case LPlusPower:
            return "L+ (POWER latched)";
        case LMinusCat:
            return "L- (CAT latched)";
        case LPlusCat:
            return "L+ (CAT latched)";
        case UpdateRequested:
            return "update requested";
        case NormalOperation:
            return "normal operation";
        case TransferStart:
            return "transfer start";
        case TransferClose:
            return "transfer close";
        case Query:
            return "query";
        case Identify:
            return "identification request";
        case BlocksEnd:
            return "end of blocks";
        default:
            return "unknown";
    }
}

// Writes at most max bytes and marks the cut: 02 80 FF with max 2 gives "02 80 ...", with max 3
// "02 80 FF". An empty vector gives an empty string.
std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t max) {
    std::string s;
    // Room for exactly a space, two hex digits and the terminator; a longer format would be cut.
    char part[4];
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        std::snprintf(part, sizeof part, i ? " %02X" : "%02X", bytes[i]);
        s += part;
    }
    if (bytes.size() > max) s += " ...";
    return s;
}

}  // namespace

FrameLog::~FrameLog() {
    if (file_) std::fclose(file_);
}

// Append mode keeps the lines of earlier sessions. On failure error gets the system's reason and
// the log stays closed, so Record remains a no-op.
bool FrameLog::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) error = "cannot open log " + path + ": " + std::strerror(errno);
    return file_ != nullptr;
}

std::string FrameLog::Describe(const WireFrame& f) {
    char text[160];
    switch (f.kind) {
        case WireFrame::Kind::Command:
            std::snprintf(text, sizeof text, "command %02X %s", f.code, CodeName(f.code));
            break;
        case WireFrame::Kind::BlockHeader:
            std::snprintf(text, sizeof text, "block-header tag %02X %s", f.code,
                          f.checkOk ? "ok" : "bad-check");
            break;
        case WireFrame::Kind::BlockData: {
            std::uint32_t sum = 0;
            // A plain 32-bit sum of the payload bytes: 01 02 FF gives 0x00000102. It is printed
            // beside the frame's last raw byte, so a frame of this kind must hold at least one
            // byte.
            for (std::uint8_t b : f.Data()) sum += b;
            std::snprintf(text, sizeof text, "block-data sum 0x%08X check %02X %s", sum,
                          f.bytes.back(), f.checkOk ? "ok" : "bad-check");
            break;
        }
        case WireFrame::Kind::Bad:
            // Twelve bytes take at most 39 characters including the dots; snprintf cuts a reason
            // too long for the rest of the buffer.
            std::snprintf(text, sizeof text, "bad-frame (%s) %s", f.reason.c_str(),
                          Hex(f.bytes, 12).c_str());
            break;
    }
    return text;
}

void FrameLog::Record(const WireFrame& frame) {
    if (!file_) return;
    // The steady clock's zero point is arbitrary, so only differences between lines mean
    // something; setting the system time does not disturb them.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::fprintf(file_, "%.6f %s\n", seconds, Describe(frame).c_str());
    // Flushed line by line, so the log is readable while the simulator runs and keeps its last
    // frames if the process is killed.
    std::fflush(file_);
}

}  // namespace ampsim
