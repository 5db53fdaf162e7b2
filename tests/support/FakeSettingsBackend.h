/*
 * Keeps settings in a map and holds writes back until Commit, so reads see committed values only.
 * Names are logged as they are read or written, and tests can make a read throw or a commit fail
 * by setting members.
 */
#pragma once
// In-memory storage with the registry's kinds; records the order of access.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "settings/SettingsBackend.h"

namespace linamp {

class FakeSettingsBackend : public SettingsBackend {
public:
    using Value = std::variant<std::int32_t, std::string>;
    using Store = std::map<std::string, Value, std::less<>>;

    Store values;
    std::vector<std::string> reads;
    std::vector<std::string> writes;
    std::string throwOnRead;  // name whose read throws
    std::string commitError;  // non-empty: Commit fails with it
    std::string commitReason;  // and this as the system's reason
    bool backupKept = false;  // KeepBackup was asked for

    std::optional<std::int32_t> ReadInt(std::string_view name) override {
        const Value* v = Find(name);
        // A value stored as the other kind reads as absent, just like a missing name.
        if (!v || !std::holds_alternative<std::int32_t>(*v)) return std::nullopt;
        return std::get<std::int32_t>(*v);
    }
    std::optional<bool> ReadFlag(std::string_view name) override {
        const auto n = ReadInt(name);
        if (!n) return std::nullopt;
        // Flags share the integer kind: WriteFlag stores 1 or 0, and a nonzero number reads as
        // true.
        return *n != 0;
    }
    std::optional<std::string> ReadString(std::string_view name) override {
        const Value* v = Find(name);
        if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
        return std::get<std::string>(*v);
    }

    // Leaves no entry in reads, but throws for throwOnRead as a read does.
    bool Has(std::string_view name) override {
        if (name == throwOnRead) throw std::runtime_error("storage gone");
        return values.find(name) != values.end();
    }
    void KeepBackup() override { backupKept = true; }

    void WriteInt(std::string_view name, std::int32_t v) override { Stage(name, v); }
    void WriteFlag(std::string_view name, bool v) override { Stage(name, v ? 1 : 0); }
    void WriteString(std::string_view name, const std::string& v) override { Stage(name, v); }

    bool Commit(SettingsError* error) override {
        // A failing commit drops the staged writes and leaves values untouched; later commits fail
        // too until commitError is cleared.
        if (!commitError.empty()) {
            if (error) *error = {commitError, commitReason};
            staged_.clear();
            return false;
        }
        // Applied in the order written, so the last write to a name wins.
        for (auto& [name, v] : staged_) values[name] = v;
        staged_.clear();
        return true;
    }

private:
    const Value* Find(std::string_view name) {
        // Logged before the throw, so a failed read still shows in reads.
        reads.emplace_back(name);
        if (name == throwOnRead) throw std::runtime_error("storage gone");
        const auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    }
    void Stage(std::string_view name, Value v) {
        // The name stays in writes even if the commit later fails.
        writes.emplace_back(name);
        staged_.emplace_back(std::string(name), std::move(v));
    }

    std::vector<std::pair<std::string, Value>> staged_;
};

}  // namespace linamp
