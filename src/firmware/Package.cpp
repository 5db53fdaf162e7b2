#include "firmware/Package.h"

#include <algorithm>

namespace linamp {

const char* PackageErrorPrefix(PackageError kind) {
    switch (kind) {
        case PackageError::OpenFailed:
            return "I/O error while opening file:\n  ";
        case PackageError::ReadFailed:
            return "Read error while processing file:\n  ";
        case PackageError::AuthenticationFailed:
            return "Authentication failed while processing file:\n  ";
        case PackageError::ConsistencyFailed:
            return "Data consistency check failed while processing file:\n  ";
        default:
            return "General I/O error on file:\n  ";
    }
}

void CheckPackage(bool failed, PackageError kind, const std::string& path) {
    if (failed) throw Upd_Exception(kind, PackageErrorPrefix(kind) + path);
}

std::uint32_t BlockSum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : data) sum += b;
    return sum;
}

void UnscrambleMagic(std::span<std::uint8_t, kMagicSize> magic, std::uint8_t key) {
    for (std::uint8_t& b : magic) {
        if (b == 0) return;
        b ^= key;
        if (b == 0) return;
    }
}

bool IsPlainMagic(std::span<const std::uint8_t> magic) {
    return magic.size() >= kPackageMagic.size() &&
           std::equal(kPackageMagic.begin(), kPackageMagic.end(), magic.begin());
}

bool ReadBlock(PackageReader& reader, PackageBlock& block) {
    return reader.ReadByte(block.tag) && reader.Read(block.data.data(), block.data.size()) &&
           reader.ReadU32(block.checksum);
}

PackageSummary ValidatePackage(PackageReader& reader, const std::string& path,
                               std::optional<MagicKey> key) {
    PackageSummary summary;
    std::array<std::uint8_t, kMagicSize> magic{};
    CheckPackage(!reader.Read(magic.data(), magic.size()), PackageError::ReadFailed, path);
    if (!IsPlainMagic(magic)) {
        summary.scrambled = true;
        CheckPackage(!key, PackageError::AuthenticationFailed, path);
        UnscrambleMagic(magic, static_cast<std::uint8_t>(key->key ^ key->constant));
        CheckPackage(!IsPlainMagic(magic), PackageError::AuthenticationFailed, path);
    }

    // One block's data at a time: the pass needs only the sums.
    std::array<std::uint8_t, kBlockDataSize> data;
    for (;;) {
        std::uint8_t tag = 0;
        CheckPackage(!reader.ReadByte(tag), PackageError::ReadFailed, path);
        if (tag == kEndMarker) {
            std::uint32_t total = 0;
            CheckPackage(!reader.ReadU32(total), PackageError::ReadFailed, path);
            CheckPackage(total != summary.total, PackageError::ConsistencyFailed, path);
            // With no block there is nothing to send and no step to divide by.
            CheckPackage(summary.blockCount == 0, PackageError::ConsistencyFailed, path);
            CheckPackage(!reader.Seek(kFirstBlockOffset), PackageError::ReadFailed, path);
            return summary;
        }
        ++summary.blockCount;
        CheckPackage(!reader.Read(data.data(), data.size()), PackageError::ReadFailed, path);
        std::uint32_t checksum = 0;
        CheckPackage(!reader.ReadU32(checksum), PackageError::ReadFailed, path);
        CheckPackage(BlockSum(data) != checksum, PackageError::ConsistencyFailed, path);
        summary.total += checksum;
    }
}

PackageSummary ValidatePackageFile(const std::string& path, std::optional<MagicKey> key) {
    PackageReader reader;
    CheckPackage(!reader.Open(path), PackageError::OpenFailed, path);
    return ValidatePackage(reader, path, key);
}

}  // namespace linamp
