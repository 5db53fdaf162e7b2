#pragma once
// Builds package files: pk1tool's make and the tests' package variants.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "firmware/Package.h"

namespace linamp {

using MagicBytes = std::array<std::uint8_t, kMagicSize>;

// ".PK1" and a zero byte.
MagicBytes PlainMagic();
// Every byte of the plain magic XORed with mask (the package key XOR the
// constant). A mask equal to one of ".PK1" leaves a zero among the first
// four bytes, which no terminal can un-scramble: ScrambleKeyUsable says so.
MagicBytes ScrambledMagic(std::uint8_t mask);
bool ScrambleKeyUsable(std::uint8_t mask);

// Cuts an image into 4096-byte blocks with one tag; the last block is padded
// with 0xFF (erased flash). An empty image gives no block.
std::vector<PackageBlock> SplitImage(std::span<const std::uint8_t> image, std::uint8_t tag);

// Checksums default to the data's sum, the total to the sum of the
// checksums; a layout may spoil any of them on purpose.
struct PackageLayout {
    MagicBytes magic = PlainMagic();
    std::vector<PackageBlock> blocks;  // stored with their data's sums unless keepChecksums
    bool keepChecksums = false;
    bool endMarker = true;
    std::optional<std::uint32_t> total;
    std::vector<std::uint8_t> trailing;
};

std::vector<std::uint8_t> EncodePackage(const PackageLayout& layout);

// Writes bytes to path, replacing it; false with a message on failure.
bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error);

}  // namespace linamp
