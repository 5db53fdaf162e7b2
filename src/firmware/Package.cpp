/*
 * Validates package files and reads their blocks. ValidatePackage goes through the file once in
 * order, adding up the sums, then seeks back so that the caller can fetch the same blocks with
 * ReadBlockOf. Failed checks and reads pass through CheckPackage, which throws, so the code after
 * each check can rely on it having held.
 */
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
        // Covers General as well as values outside the enumeration.
        default:
            return "General I/O error on file:\n  ";
    }
}

void CheckPackage(bool failed, PackageError kind, const std::string& path,
                  const std::string& reason) {
    if (!failed) return;
    std::string message = PackageErrorPrefix(kind) + path;
    if (!reason.empty()) message += "\n" + reason;
    throw Upd_Exception(kind, message);
}

namespace {

// The reader's own error text becomes the reason; when it is empty, the message ends with the
// path.
void CheckRead(bool ok, const PackageReader& reader, const std::string& path) {
    CheckPackage(!ok, PackageError::ReadFailed, path, reader.Error());
}

}  // namespace

void OpenPackage(PackageReader& reader, const std::string& path) {
    CheckPackage(!reader.Open(path), PackageError::OpenFailed, path, reader.Error());
}

// 4096 bytes of at most 255 add up to 1,044,480, so the sum of one block can't overflow.
std::uint32_t BlockSum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : data) sum += b;
    return sum;
}

// With key 0x10, a stored 0x3E becomes 0x2E, the leading dot, while a stored 0x10 becomes zero and
// ends the pass; later bytes stay as read.
void UnscrambleMagic(std::span<std::uint8_t, kMagicSize> magic, std::uint8_t key) {
    for (std::uint8_t& b : magic) {
        if (b == 0) return;
        b ^= key;
        if (b == 0) return;
    }
}

bool IsPlainMagic(std::span<const std::uint8_t> magic) {
    // The size test comes first so that a shorter span is not read past its end. Only the first
    // four bytes are compared.
    return magic.size() >= kPackageMagic.size() &&
           std::equal(kPackageMagic.begin(), kPackageMagic.end(), magic.begin());
}

bool ReadBlock(PackageReader& reader, PackageBlock& block) {
    // The fields are read in file order and the first failure stops the rest. After false, the
    // block may be partly filled and must not be used.
    return reader.ReadByte(block.tag) && reader.Read(block.data.data(), block.data.size()) &&
           reader.ReadU32(block.checksum);
}

void ReadBlockOf(PackageReader& reader, PackageBlock& block, const std::string& path) {
    CheckRead(ReadBlock(reader, block), reader, path);
}

// Reads from the current position, so the reader must be open and at the start of the file.
PackageSummary ValidatePackage(PackageReader& reader, const std::string& path,
                               std::optional<MagicKey> key) {
    PackageSummary summary;
    std::array<std::uint8_t, kMagicSize> magic{};
    const bool magicRead = reader.Read(magic.data(), magic.size());
    // An empty file gives a short read without a system error, so it gets a reason of its own.
    CheckPackage(
        !magicRead, PackageError::ReadFailed, path,
        reader.Size() == 0 && reader.Error().empty() ? "The file is empty." : reader.Error());
    // A plain magic is accepted with or without a key; the key is used only when this first
    // comparison fails.
    if (!IsPlainMagic(magic)) {
        summary.scrambled = true;
        // Must come before the next line, which dereferences the optional.
        CheckPackage(!key, PackageError::AuthenticationFailed, path);
        UnscrambleMagic(magic, static_cast<std::uint8_t>(key->key ^ key->constant));
        CheckPackage(!IsPlainMagic(magic), PackageError::AuthenticationFailed, path);
    }

    // One block's data at a time: the pass needs only the sums.
    std::array<std::uint8_t, kBlockDataSize> data;
    for (;;) {
        std::uint8_t tag = 0;
        CheckRead(reader.ReadByte(tag), reader, path);
        // 0xFF in the tag position ends the blocks, so no block can carry it as its tag.
        if (tag == kEndMarker) {
            std::uint32_t total = 0;
            CheckRead(reader.ReadU32(total), reader, path);
            CheckPackage(total != summary.total, PackageError::ConsistencyFailed, path);
            // With no block there is nothing to send and no step to divide by.
            CheckPackage(summary.blockCount == 0, PackageError::ConsistencyFailed, path);
            CheckRead(reader.Seek(kFirstBlockOffset), reader, path);
            return summary;
        }
        ++summary.blockCount;
        CheckRead(reader.Read(data.data(), data.size()), reader, path);
        std::uint32_t checksum = 0;
        CheckRead(reader.ReadU32(checksum), reader, path);
        // Checked before the sum is added, so the total is built only from sums that match their
        // data.
        CheckPackage(BlockSum(data) != checksum, PackageError::ConsistencyFailed, path);
        // Two blocks with sums 1000 and 500 need a stored total of 1500. The addition wraps at 32
        // bits, the width of the stored number.
        summary.total += checksum;
    }
}

PackageSummary ValidatePackageFile(const std::string& path, std::optional<MagicKey> key) {
    PackageReader reader;
    OpenPackage(reader, path);
    // The reader is local, so the caller gets the summary but not the position at the first block.
    return ValidatePackage(reader, path, key);
}

}  // namespace linamp
