#pragma once
// The web view's tokens: 128 random bits as 32 lower-case hex characters,
// each in a file of its own that only the user can read. Never logged.

#include <filesystem>
#include <string>
#include <string_view>

namespace linamp {

// 16 bytes from the system's random source, as hex; empty if it failed.
std::string RandomToken();
// Same length and bytes, in a time that does not depend on where they differ.
bool TokensEqual(std::string_view a, std::string_view b);
// 32 lower-case hex characters.
bool WellFormedToken(std::string_view token);

struct WebTokenSet {
    std::string control;
    std::string view;  // empty: no view token was made
};

class WebTokenFiles {
public:
    // <dir>/<program>.web-token and <program>.web-view-token.
    WebTokenFiles(std::filesystem::path dir, std::string program);

    // The tokens on file; a missing or damaged control token is made anew.
    // Empty control token on failure, with why.
    WebTokenSet Load(std::string& why) const;
    // New control token, and a new view token when asked (else the view file
    // goes): the old ones stop working.
    WebTokenSet Renew(bool withViewToken, std::string& why) const;

    std::filesystem::path ControlFile() const;
    std::filesystem::path ViewFile() const;

private:
    std::filesystem::path dir_;
    std::string program_;
};

}  // namespace linamp
