/*
 * The constructor does all the setup and the destructor deletes the whole tree, so an object has
 * to be built before the code that looks up the configuration directory, and outlive it.
 */
#pragma once
// Points XDG_CONFIG_HOME at a fresh directory for one test and creates the
// ports directory in it; removes both afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace linamp::test {

class TempConfigHome {
public:
    TempConfigHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "linamp-serial-XXXXXX").string();
        // mkdtemp writes the generated name over the six X characters in place, so it needs a
        // writable buffer holding the pattern.
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        ports_ = root_ / "Kavro" / "ports";
        std::filesystem::create_directories(ports_);
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    ~TempConfigHome() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        // Symlinks made by Link are removed themselves; their targets are not followed.
        std::filesystem::remove_all(root_, ec);
    }
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    const std::filesystem::path& Ports() const { return ports_; }

    // ports/comN -> target
    std::filesystem::path Link(int n, const std::filesystem::path& target) const {
        const auto entry = ports_ / ("com" + std::to_string(n));
        std::filesystem::create_symlink(target, entry);
        return entry;
    }

private:
    std::filesystem::path root_;
    std::filesystem::path ports_;
};

}  // namespace linamp::test
