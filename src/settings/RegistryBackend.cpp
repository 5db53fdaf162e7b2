/*
 * Keeps named settings as values of one key under HKEY_CURRENT_USER. The typed reads go through
 * Query, which fetches the raw type and bytes, and they turn down what doesn't match their kind.
 * Writes only queue in pending_, so a read before Commit still gives the stored value. Commit
 * first copies the key if KeepBackup asked for it, then writes the queue in order, noting each old
 * value so that PutBack can undo a run that stops half-way.
 */
#include "settings/RegistryBackend.h"

#include <cstring>

#include "platform/WholeFile.h"

namespace linamp {

namespace {

std::wstring Wide(std::string_view utf8) {
    return WidePath(std::string(utf8));
}

// nullopt for text that is no valid UTF-16 (a lone surrogate): it could not
// come back as the same string after the next save.
std::optional<std::string> Utf8(const wchar_t* text, int length) {
    // WideCharToMultiByte fails on a length of 0, so without this line an empty string would read
    // as invalid text.
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), n, nullptr,
                        nullptr);
    return out;
}

// The key, opened (created if missing) for this one call.
class OpenKey {
public:
    OpenKey(const std::wstring& subKey, REGSAM access) {
        status_ = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, access, nullptr, &key_, nullptr);
        // The destructor closes whatever key_ holds, and callers test get() for null, so a failed
        // open must leave it null.
        if (status_ != ERROR_SUCCESS) key_ = nullptr;
    }
    ~OpenKey() {
        if (key_) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY get() const { return key_; }
    LSTATUS status() const { return status_; }

private:
    HKEY key_ = nullptr;
    LSTATUS status_ = ERROR_SUCCESS;
};

// A value as it was before Commit touched it; absent: there was none.
struct Previous {
    std::wstring name;
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A name not stored yet comes back with present false, which makes PutBack delete it. Type and
// bytes are taken raw, so a value of a foreign type can be restored too.
Previous ReadPrevious(HKEY key, const std::wstring& name) {
    Previous p;
    p.name = name;
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &p.type, nullptr, &size) != ERROR_SUCCESS)
        return p;
    p.data.resize(size);
    p.present = RegQueryValueExW(key, name.c_str(), nullptr, &p.type, p.data.data(), &size) ==
                ERROR_SUCCESS;
    p.data.resize(size);
    return p;
}

// Newest first: a name written twice gets back what it held before the first write.
void PutBack(HKEY key, const std::vector<Previous>& previous) {
    // With a value of 1 stored and writes of 2 and then 3 done, previous holds 1, 2: going
    // backwards sets 2, then 1. Going forwards would leave 2.
    for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
        const Previous& p = *it;
        if (p.present)
            RegSetValueExW(key, p.name.c_str(), 0, p.type, p.data.data(), DWORD(p.data.size()));
        else
            RegDeleteValueW(key, p.name.c_str());
    }
}

}  // namespace

std::wstring ProgramSettingsKey(const ProgramProfile& profile) {
    return L"Software\\Kavro\\" + Wide(profile.programName);
}

RegistryBackend::RegistryBackend(std::wstring subKey) : subKey_(std::move(subKey)) {}

std::string RegistryBackend::KeyName() const {
    const int length = int(subKey_.size());
    return "HKEY_CURRENT_USER\\" + Utf8(subKey_.c_str(), length).value_or("?");
}

bool RegistryBackend::Query(std::string_view name, DWORD& type, std::vector<BYTE>& data) {
    const OpenKey key(subKey_, KEY_QUERY_VALUE);
    if (!key.get()) return false;
    const std::wstring wide = Wide(name);
    // A value can change size between the two calls (another program writing it).
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExW(key.get(), wide.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return false;
        data.resize(size);
        const LSTATUS status =
            RegQueryValueExW(key.get(), wide.c_str(), nullptr, &type, data.data(), &size);
        // The value grew after its size was asked, so ask again. After three such rounds it reads
        // as missing.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return false;
        // It may also have shrunk: size now holds the bytes really copied, and the rest of the
        // buffer is no data.
        data.resize(size);
        return true;
    }
    return false;
}

std::optional<std::int32_t> RegistryBackend::ReadInt(std::string_view name) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!Query(name, type, data) || type != REG_DWORD || data.size() != sizeof(DWORD))
        return std::nullopt;
    std::int32_t value = 0;
    // The bits are taken over unchanged: a DWORD of 0xFFFFFFFF reads as -1, the counterpart of the
    // cast in Commit.
    std::memcpy(&value, data.data(), sizeof value);
    return value;
}

std::optional<bool> RegistryBackend::ReadFlag(std::string_view name) {
    const auto n = ReadInt(name);
    if (!n) return std::nullopt;
    return *n != 0;
}

std::optional<std::string> RegistryBackend::ReadString(std::string_view name) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!Query(name, type, data) || type != REG_SZ || data.size() % sizeof(wchar_t) != 0)
        return std::nullopt;
    // "AB" stored with its null is 6 bytes: 3 characters here, 2 once the nulls are stripped. An
    // odd byte count was refused above.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), data.size());
    // Stored with or without its terminating null, or with several.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Utf8(text.c_str(), int(text.size()));
}

bool RegistryBackend::Has(std::string_view name) {
    // Asks for neither type nor data, so a value that ReadInt or ReadString turns down still
    // counts as stored. SettingsStore tells a damaged value from a missing one by this.
    const OpenKey key(subKey_, KEY_QUERY_VALUE);
    return key.get() && RegQueryValueExW(key.get(), Wide(name).c_str(), nullptr, nullptr, nullptr,
                                         nullptr) == ERROR_SUCCESS;
}

void RegistryBackend::WriteInt(std::string_view name, std::int32_t v) {
    pending_.emplace_back(Wide(name), v);
}

void RegistryBackend::WriteFlag(std::string_view name, bool v) {
    pending_.emplace_back(Wide(name), std::int32_t(v ? 1 : 0));
}

void RegistryBackend::WriteString(std::string_view name, const std::string& v) {
    pending_.emplace_back(Wide(name), v);
}

void RegistryBackend::KeepBackup() {
    keepBackup_ = true;
}

bool RegistryBackend::CopyToBackup(HKEY key, LSTATUS& status) const {
    const std::wstring backup = BackupKey();
    // The copy replaces an older one: the values about to be replaced are the ones to keep.
    status = RegDeleteTreeW(HKEY_CURRENT_USER, backup.c_str());
    // ERROR_FILE_NOT_FOUND only means there was no older copy. Without the delete, values the key
    // no longer has would linger in the backup.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return false;
    const OpenKey target(backup, KEY_ALL_ACCESS);
    status = target.status();
    if (!target.get()) return false;
    status = RegCopyTreeW(key, nullptr, target.get());
    return status == ERROR_SUCCESS;
}

bool RegistryBackend::Commit(SettingsError* error) {
    auto fail = [this, error](const std::string& what, LSTATUS status) {
        if (error) *error = {what + " " + KeyName() + ".", WindowsErrorText(DWORD(status))};
        return false;
    };
    const OpenKey key(subKey_, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_READ);
    if (!key.get()) return fail("The settings can't be written to", key.status());
    if (keepBackup_) {
        LSTATUS status = ERROR_SUCCESS;
        if (!CopyToBackup(key.get(), status))
            return fail("No copy of the settings can be kept beside", status);
        // Cleared only once the copy exists: a failed copy has stopped Commit before any write,
        // and the next Commit tries it again.
        keepBackup_ = false;
    }

    std::vector<Previous> previous;
    for (const auto& [name, value] : pending_) {
        // Noted before the write, so the list also covers the value whose write fails.
        previous.push_back(ReadPrevious(key.get(), name));
        LSTATUS status;
        if (const auto* n = std::get_if<std::int32_t>(&value)) {
            const DWORD d = DWORD(*n);
            status = RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&d), sizeof d);
        } else {
            const std::wstring text = Wide(std::get<std::string>(value));
            // The size is in bytes and counts the null: "AB" gives (2 + 1) * 2 = 6.
            status = RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    DWORD((text.size() + 1) * sizeof(wchar_t)));
        }
        if (status != ERROR_SUCCESS) {
            PutBack(key.get(), previous);
            return fail("The settings can't be written to", status);
        }
    }
    // Reached only when every write succeeded. After a failure the queue stays, and the next
    // Commit writes it again ahead of anything queued since.
    pending_.clear();
    return true;
}

}  // namespace linamp
