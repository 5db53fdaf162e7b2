/*
 * Gives tests real package files on disk and blocks to fill them with. PackageFiles owns a
 * temporary folder for as long as it lives, so it must outlive whatever reads the paths it hands
 * out.
 */
#pragma once
// Package files for tests, in a folder removed with the object.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "firmware/PackageWriter.h"

namespace linamp::test {

class PackageFiles {
public:
    // The process id keeps parallel test processes apart, the counter the objects within one
    // process.
    PackageFiles()
        : dir_(std::filesystem::temp_directory_path() /
               ("linamp_pk1_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++))) {
        std::filesystem::create_directories(dir_);
    }
    ~PackageFiles() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (dir_ / name).string();
        std::string error;
        // Throwing ends the test at the failed write.
        if (!WriteFileBytes(path, bytes, &error)) throw std::runtime_error(error);
        return path;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
};

// n blocks of distinct data, tags 0x41, 0x42, ...
inline std::vector<PackageBlock> Blocks(int n, std::uint8_t firstTag = 0x41) {
    std::vector<PackageBlock> blocks(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& b = blocks[static_cast<std::size_t>(i)];
        b.tag = static_cast<std::uint8_t>(firstTag + i);
        // Wraps at 256: block 1 starts 13, 20, 27.
        for (std::size_t j = 0; j < b.data.size(); ++j)
            b.data[j] = static_cast<std::uint8_t>(j * 7 + static_cast<std::size_t>(i) * 13);
        // Summed after the data is filled in.
        b.checksum = BlockSum(b.data);
    }
    return blocks;
}

}  // namespace linamp::test
