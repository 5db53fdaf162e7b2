/*
 * Reads and writes go straight to one map, with no staging: a written value can be read back at
 * once, and Commit only reports success or failure.
 */
#pragma once
// A SettingsBackend kept in memory, for tests of the layers above it.

#include <map>
#include <variant>

#include "settings/SettingsBackend.h"

namespace linamp::test {

class MemorySettings : public SettingsBackend {
public:
    using Value = std::variant<std::int32_t, std::string>;

    std::optional<std::int32_t> ReadInt(std::string_view name) override {
        auto it = values.find(std::string(name));
        // A missing name and a value of the other kind both give an empty result.
        if (it == values.end() || !std::holds_alternative<std::int32_t>(it->second)) return {};
        return std::get<std::int32_t>(it->second);
    }
    std::optional<bool> ReadFlag(std::string_view name) override {
        auto v = ReadInt(name);
        if (!v) return {};
        return *v != 0;
    }
    std::optional<std::string> ReadString(std::string_view name) override {
        auto it = values.find(std::string(name));
        if (it == values.end() || !std::holds_alternative<std::string>(it->second)) return {};
        return std::get<std::string>(it->second);
    }
    void WriteInt(std::string_view name, std::int32_t v) override { values[std::string(name)] = v; }
    // Stored as an integer, so ReadInt sees a flag as 0 or 1, and ReadFlag takes any nonzero
    // integer as true.
    void WriteFlag(std::string_view name, bool v) override { values[std::string(name)] = v ? 1 : 0; }
    void WriteString(std::string_view name, const std::string& v) override {
        values[std::string(name)] = v;
    }
    bool Commit(std::string* error) override {
        // The caller may pass null for the text. The values written before a failed commit stay in
        // the map.
        if (failCommit && error) *error = "cannot write the settings";
        return !failCommit;
    }

    std::map<std::string, Value> values;
    bool failCommit = false;
};

}  // namespace linamp::test
