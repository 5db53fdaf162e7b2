/*
 * Builds a package in memory and writes byte buffers to disk. SplitImage turns an image into
 * checksummed blocks, a layout gathers them with a magic, and EncodePackage lays out the magic,
 * one record per block, an optional end marker with the total, and any trailing bytes.
 * WriteFileBytes knows nothing of the format.
 */
#include "firmware/PackageWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace linamp {

namespace {

// Appends the lowest byte first: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

MagicBytes PlainMagic() {
    return {kPackageMagic[0], kPackageMagic[1], kPackageMagic[2], kPackageMagic[3], 0};
}

MagicBytes ScrambledMagic(std::uint8_t mask) {
    MagicBytes m = PlainMagic();
    // The plain magic's last byte is zero, so after the XOR it holds the mask itself. Applying the
    // same mask again restores the plain magic.
    for (std::uint8_t& b : m) b ^= mask;
    return m;
}

bool ScrambleKeyUsable(std::uint8_t mask) {
    return std::find(kPackageMagic.begin(), kPackageMagic.end(), mask) == kPackageMagic.end();
}

std::vector<PackageBlock> SplitImage(std::span<const std::uint8_t> image, std::uint8_t tag) {
    std::vector<PackageBlock> blocks;
    // 5000 bytes give two blocks: the second takes the 904 bytes from offset 4096 and keeps 3192
    // bytes of padding.
    for (std::size_t at = 0; at < image.size(); at += kBlockDataSize) {
        PackageBlock& block = blocks.emplace_back();
        block.tag = tag;
        block.data.fill(0xFF);
        const std::size_t n = std::min(kBlockDataSize, image.size() - at);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at), n, block.data.begin());
        // Summed after the copy, so the padding counts too.
        block.checksum = BlockSum(block.data);
    }
    return blocks;
}

std::vector<std::uint8_t> EncodePackage(const PackageLayout& layout) {
    std::vector<std::uint8_t> out(layout.magic.begin(), layout.magic.end());
    // The 5 is the end marker's byte and its four-byte total.
    out.reserve(kMagicSize + layout.blocks.size() * kBlockRecordSize + 5 + layout.trailing.size());
    std::uint32_t total = 0;
    for (const PackageBlock& block : layout.blocks) {
        const std::uint32_t checksum = layout.keepChecksums ? block.checksum : BlockSum(block.data);
        out.push_back(block.tag);
        out.insert(out.end(), block.data.begin(), block.data.end());
        PutU32(out, checksum);
        // Adds the checksum as written, so a kept one counts even if it differs from the data's
        // sum. The total wraps at 32 bits.
        total += checksum;
    }
    if (layout.endMarker) {
        out.push_back(kEndMarker);
        PutU32(out, layout.total.value_or(total));
    }
    out.insert(out.end(), layout.trailing.begin(), layout.trailing.end());
    return out;
}

bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    // An empty span may have no data pointer, which fwrite must not be given.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose may overwrite errno, so the write's own error is kept. The close is checked as well,
    // because buffered bytes may fail only when they are flushed.
    const int saved = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        if (error) *error = path + ": " + std::strerror(written ? errno : saved);
        return false;
    }
    return true;
}

}  // namespace linamp
