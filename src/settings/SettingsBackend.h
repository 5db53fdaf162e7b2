#pragma once
// Typed storage under the settings store: one named value per call, in the
// kinds the stored set knows (32-bit integer, flag, string).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linamp {

// Why the settings could not be written: the box's text, and the system's own
// reason ("Read-only file system", "File name too long") as its informative text.
struct SettingsError {
    std::string text;
    std::string reason;  // empty when the system gave none
};

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;

    // A value that is missing or stored as another kind reads as nullopt.
    virtual std::optional<std::int32_t> ReadInt(std::string_view name) = 0;
    // Stored as a 32-bit number; any value but 0 is true.
    virtual std::optional<bool> ReadFlag(std::string_view name) = 0;
    virtual std::optional<std::string> ReadString(std::string_view name) = 0;
    // Whether a value of this name is stored at all, of whatever kind.
    virtual bool Has(std::string_view name) = 0;

    // Writes may be held until Commit.
    virtual void WriteInt(std::string_view name, std::int32_t v) = 0;
    virtual void WriteFlag(std::string_view name, bool v) = 0;  // 1 / 0
    virtual void WriteString(std::string_view name, const std::string& v) = 0;

    // Reading lost a stored value: the next Commit first keeps the stored
    // set as it was, where the operator can find it (a file's <name>.bak).
    virtual void KeepBackup() = 0;

    // Makes the writes durable. On failure returns false, sets *error (if
    // given) and leaves the stored set as it was.
    virtual bool Commit(SettingsError* error) = 0;
};

}  // namespace linamp
