/*
 * Validates a package and reads its block records. ValidatePackage checks the magic, un-scrambling
 * it if a key is given, then walks the records, counting blocks and adding up their sums, and
 * finally seeks back so that ReadBlockOf can deliver the same records for sending. Failures leave
 * as an Upd_Exception with the path and, where one can be worked out, a reason. The reader's
 * offset is the state these functions share: it places each record and tells the error texts how
 * far the file reaches.
 */
#include "firmware/Package.h"

#include <algorithm>
#include <cstdio>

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

void CheckPackage(bool failed, PackageError kind, const std::string& path,
                  const std::string& reason) {
    if (!failed) return;
    throw Upd_Exception(kind, PackageErrorPrefix(kind) + path, reason);
}

namespace {

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// A read came up short, the file reaching to need with it: raises ReadFailed
// saying why, the system's words or how far the file reaches.
[[noreturn]] void FailShort(const PackageReader& reader, std::uint64_t need,
                            const std::string& path, const std::string& what) {
    // The system's own words come first; without them the file simply ended, and the offset, which
    // includes the partial read, is its length. A file cut at 3000 bytes gives "The file has 3000
    // bytes; it needs 4106 for block 1."
    std::string reason = reader.Error();
    if (reason.empty() && reader.Offset() == 0) reason = "The file is empty.";
    if (reason.empty())
        reason = "The file has " + std::to_string(reader.Offset()) + " bytes; it needs " +
                 std::to_string(need) + " for " + what + ".";
    const PackageError kind = PackageError::ReadFailed;
    throw Upd_Exception(kind, PackageErrorPrefix(kind) + path, reason);
}

// need is the file offset the whole record reaches to, not the size of this one read; it only
// serves the message.
void ReadOrFail(PackageReader& reader, void* into, std::size_t n, std::uint64_t need,
                const std::string& path, const std::string& what) {
    if (!reader.Read(into, n)) FailShort(reader, need, path, what);
}

void ReadU32OrFail(PackageReader& reader, std::uint32_t& value, std::uint64_t need,
                   const std::string& path, const std::string& what) {
    if (!reader.ReadU32(value)) FailShort(reader, need, path, what);
}

std::string BlockName(int number) {
    return "block " + std::to_string(number);
}

}  // namespace

// Works the mask out from the first byte and tests it on the other three; the fifth byte is shown
// but not judged. Read as 2F 51 4A 30, the magic has mask 0x01, and with a constant of 0x2D the
// text names key 0x2C.
std::string MagicReason(std::span<const std::uint8_t, kMagicSize> magic,
                        std::optional<MagicKey> key) {
    // A scrambled magic is the plain one XORed with one mask throughout.
    const auto mask = static_cast<std::uint8_t>(magic[0] ^ kPackageMagic[0]);
    // A zero mask means the first byte is already plain, so a mismatch further on is no
    // scrambling.
    bool scrambled = mask != 0;
    for (std::size_t i = 1; i < kPackageMagic.size(); ++i)
        scrambled = scrambled && (magic[i] ^ mask) == kPackageMagic[i];
    if (!scrambled) {
        char bytes[32];
        std::snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X %02X", magic[0], magic[1], magic[2],
                      magic[3], magic[4]);
        return std::string("It is no package: it begins with ") + bytes +
               ", neither the plain magic \".PK1\" nor one scrambled for a key.";
    }
    if (!key) return "It is scrambled for another key; a plain package is needed here.";
    // The mask is the right one, yet un-scrambling failed. That happens when it equals a magic
    // byte: mask 0x50 turns 'P' into zero, where UnscrambleMagic stops and leaves the rest as it
    // was.
    if (mask == (key->key ^ key->constant))
        return "It is scrambled with a key that turns a magic byte into zero: no terminal can "
               "read it.";
    return "It is scrambled for another key (" + Hex(mask ^ key->constant) +
           "), not for the key in use (" + Hex(key->key) + ").";
}

void OpenPackage(PackageReader& reader, const std::string& path) {
    CheckPackage(!reader.Open(path), PackageError::OpenFailed, path, reader.Error());
}

// Cannot overflow for one block: 4096 bytes of 255 add up to 1044480.
std::uint32_t BlockSum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : data) sum += b;
    return sum;
}

// With key 0x01 the bytes 2F 51 4A 30 become 2E 50 4B 31, the plain magic. The fifth byte is XORed
// too unless a zero ended the loop earlier.
void UnscrambleMagic(std::span<std::uint8_t, kMagicSize> magic, std::uint8_t key) {
    for (std::uint8_t& b : magic) {
        if (b == 0) return;
        b ^= key;
        if (b == 0) return;
    }
}

// Compares four bytes only; the fifth byte of the magic may hold anything.
bool IsPlainMagic(std::span<const std::uint8_t> magic) {
    return magic.size() >= kPackageMagic.size() &&
           std::equal(kPackageMagic.begin(), kPackageMagic.end(), magic.begin());
}

// Stops at the first short read, so after false the block may hold a mix of new and old contents.
bool ReadBlock(PackageReader& reader, PackageBlock& block) {
    return reader.ReadByte(block.tag) && reader.Read(block.data.data(), block.data.size()) &&
           reader.ReadU32(block.checksum);
}

void ReadBlockOf(PackageReader& reader, PackageBlock& block, const std::string& path, int number) {
    // Taken before the first read, which moves the offset. Block 1 starts at 5 and needs the file
    // to reach 4106.
    const std::uint64_t need = reader.Offset() + kBlockRecordSize;
    const std::string what = BlockName(number);
    ReadOrFail(reader, &block.tag, 1, need, path, what);
    ReadOrFail(reader, block.data.data(), block.data.size(), need, path, what);
    ReadU32OrFail(reader, block.checksum, need, path, what);
}

PackageSummary ValidatePackage(PackageReader& reader, const std::string& path,
                               std::optional<MagicKey> key) {
    PackageSummary summary;
    std::array<std::uint8_t, kMagicSize> magic{};
    ReadOrFail(reader, magic.data(), magic.size(), kMagicSize, path, "the magic");
    if (!IsPlainMagic(magic)) {
        summary.scrambled = true;
        // UnscrambleMagic works in place, and MagicReason needs the bytes as the file has them.
        const auto asRead = magic;
        if (key) UnscrambleMagic(magic, static_cast<std::uint8_t>(key->key ^ key->constant));
        const bool known = key && IsPlainMagic(magic);
        // The reason is built before the call whether or not it is used, so MagicReason is asked
        // only when the magic is unknown.
        CheckPackage(!known, PackageError::AuthenticationFailed, path,
                     known ? std::string() : MagicReason(asRead, key));
    }

    // One block's data at a time: the pass needs only the sums.
    std::array<std::uint8_t, kBlockDataSize> data;
    for (;;) {
        // Start of the record, from which both needs are counted: 5 bytes for the end marker and
        // total, 4101 for a block.
        const std::uint64_t at = reader.Offset();
        std::uint8_t tag = 0;
        // Cut at a record's edge: what is missing is the end, or more blocks.
        ReadOrFail(reader, &tag, 1, at + 5, path,
                   "the end marker and the package total after " +
                       (summary.blockCount == 0 ? std::string("the magic")
                                                : BlockName(summary.blockCount)));
        // This value ends the list, so no block can carry it as its tag.
        if (tag == kEndMarker) {
            std::uint32_t total = 0;
            ReadU32OrFail(reader, total, at + 5, path, "the package total");
            CheckPackage(total != summary.total, PackageError::ConsistencyFailed, path);
            // With no block there is nothing to send and no step to divide by.
            CheckPackage(summary.blockCount == 0, PackageError::ConsistencyFailed, path);
            // Back to offset 5, or SendBlocks would begin reading behind the package total.
            CheckPackage(!reader.Seek(kFirstBlockOffset), PackageError::ReadFailed, path,
                         reader.Error());
            return summary;
        }
        ++summary.blockCount;
        const std::string block = BlockName(summary.blockCount);
        const std::uint64_t need = at + kBlockRecordSize;
        ReadOrFail(reader, data.data(), data.size(), need, path, block);
        std::uint32_t checksum = 0;
        ReadU32OrFail(reader, checksum, need, path, block);
        CheckPackage(BlockSum(data) != checksum, PackageError::ConsistencyFailed, path);
        // The stored sum has just been found equal to the computed one. Sums of 0x1000 and 0x0200
        // make a total of 0x1200; beyond 32 bits it wraps.
        summary.total += checksum;
    }
}

PackageSummary ValidatePackageFile(const std::string& path, std::optional<MagicKey> key) {
    PackageReader reader;
    OpenPackage(reader, path);
    return ValidatePackage(reader, path, key);
}

}  // namespace linamp
