#pragma once
// The settings store's storage in the per-user registry: one key under
// HKEY_CURRENT_USER per program, integers and flags as REG_DWORD (flags 1 / 0),
// the ID string as REG_SZ (UTF-16 there, UTF-8 in our strings). A value that
// is missing, of another type or of another size reads as nullopt, so the
// store's fall-back rule applies unchanged.
//
// The key is opened, created if missing, and closed again by every call: no
// handle stays open between Load and Save. Writes are held until Commit,
// which writes them in the order given. A Commit that fails part-way puts
// back what the values it had written held before. After KeepBackup, the
// first Commit first copies the key, values and all, to the sibling key
// "<key>.bak" (e.g. Software\Kavro\Linamp_232.bak), replacing an older copy.

#include <windows.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "profile/ProgramProfile.h"
#include "settings/SettingsBackend.h"

namespace linamp {

// The program's own key: Software\Kavro\<program>.
std::wstring ProgramSettingsKey(const ProgramProfile& profile);

class RegistryBackend : public SettingsBackend {
public:
    // subKey: e.g. L"Software\\Kavro\\Linamp_232", under HKEY_CURRENT_USER.
    explicit RegistryBackend(std::wstring subKey);

    std::optional<std::int32_t> ReadInt(std::string_view name) override;
    std::optional<bool> ReadFlag(std::string_view name) override;
    std::optional<std::string> ReadString(std::string_view name) override;
    bool Has(std::string_view name) override;

    void WriteInt(std::string_view name, std::int32_t v) override;
    void WriteFlag(std::string_view name, bool v) override;
    void WriteString(std::string_view name, const std::string& v) override;

    void KeepBackup() override;
    bool Commit(SettingsError* error) override;

    // Where the values live, as shown in messages: "HKEY_CURRENT_USER\<subKey>".
    std::string KeyName() const;
    std::wstring BackupKey() const { return subKey_ + L".bak"; }

private:
    using Value = std::variant<std::int32_t, std::string>;
    // The raw value as stored: its type and bytes. False when missing.
    bool Query(std::string_view name, DWORD& type, std::vector<BYTE>& data);
    bool CopyToBackup(HKEY key, LSTATUS& status) const;

    std::wstring subKey_;
    std::vector<std::pair<std::wstring, Value>> pending_;
    bool keepBackup_ = false;
};

}  // namespace linamp
