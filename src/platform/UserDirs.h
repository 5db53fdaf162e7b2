#pragma once
// Per-user folders, named as the system gives them: bytes on Linux, which
// need not be UTF-8 (a home folder named in Latin-1 is as good as any).

#include <string>

namespace linamp {

#ifndef _WIN32
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config, else the
// password database's home + "/.config". Empty when none is known.
std::string ConfigHome();
// Where the programs keep their own files: ConfigHome() + "/Kavro"; empty
// when ConfigHome() is.
std::string KavroConfigDirectory();
// $XDG_RUNTIME_DIR when it is an absolute path; empty otherwise.
std::string RuntimeDirectory();

// mkdir -p of path's folders (path itself included); errno says why not.
bool MakeDirectories(const std::string& path);

// A name for path that is valid UTF-8, for toolkits that take file names as
// text (Qt): path itself when it is, else /proc/self/fd/N/<leaf> through a
// descriptor on its folder (made if missing), kept open for the process so
// the name stays good. path itself when neither can be had.
std::string Utf8Reachable(const std::string& path);
bool IsUtf8(const std::string& text);
#else
// Where the programs keep their own files: %APPDATA%\Kavro (the roaming
// application data folder), as UTF-8; empty when none is known.
std::string KavroConfigDirectory();
#endif

}  // namespace linamp
