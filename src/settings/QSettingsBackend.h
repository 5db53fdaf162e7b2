#pragma once
// The settings store's storage on QSettings.
//
// Kinds: integers and flags are stored as numbers (flags as 1 / 0), the ID
// string as text. QSettings' ini files hand every scalar back as text, so a
// number reads back from text only when the whole text is a base-10 32-bit
// integer ("-12", not "12px", " 12", "+12" or "0x0C"); any other text, a list
// or a value of another type where a number belongs reads as mistyped, like a
// registry value of the wrong type. Of a file QSettings reports as corrupt,
// every line it can read on its own still counts; the first Commit keeps the
// damaged file as <name>.bak before writing a new one. So does the first
// Commit after KeepBackup, of a sound file. A failed Commit gives the
// system's reason (read-only, no space, name too long) apart from its text.

#include <QString>
#include <memory>
#include <string>

#include "profile/ProgramProfile.h"
#include "settings/SettingsBackend.h"

namespace linamp {

// The program's own place: <programName>.conf in KavroConfigDirectory(),
// e.g. ~/.config/Kavro/Linamp_USB.conf, where QSettings("Kavro", programName)
// keeps it too.
std::unique_ptr<SettingsBackend> MakeQSettingsBackend(const ProgramProfile& profile);
// The same backend on an explicit ini file, named as the system names it
// (bytes, UTF-8 or not): it is read and written under that very name.
std::unique_ptr<SettingsBackend> MakeQSettingsBackend(const std::string& path);
std::unique_ptr<SettingsBackend> MakeQSettingsBackend(const QString& iniPath);

}  // namespace linamp
