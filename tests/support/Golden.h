#pragma once
// Compares bytes with a checked-in file. LINAMP_UPDATE_GOLDEN=1 rewrites the
// file instead: look at the result before checking it in.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace linamp::test {

inline void ExpectMatchesGolden(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    if (const char* update = std::getenv("LINAMP_UPDATE_GOLDEN"); update && std::string(update) == "1")
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing; run the test once with LINAMP_UPDATE_GOLDEN=1";
    const std::vector<std::uint8_t> golden{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(bytes == golden) << "the rendered screen differs from " << path;
}

}  // namespace linamp::test
