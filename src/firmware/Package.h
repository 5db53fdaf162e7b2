#pragma once
// The .pk1 package: five magic bytes, 4101-byte block records (tag, 4096 data
// bytes, LE32 sum of the data), the end marker 0xFF and the LE32 package
// total. Multi-byte numbers are little-endian; nothing after the total is read.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "firmware/PackageReader.h"

namespace linamp {

inline constexpr std::size_t kMagicSize = 5;
inline constexpr std::array<std::uint8_t, 4> kPackageMagic{'.', 'P', 'K', '1'};
inline constexpr std::size_t kBlockDataSize = 4096;
inline constexpr std::size_t kBlockRecordSize = 1 + kBlockDataSize + 4;
inline constexpr std::uint8_t kEndMarker = 0xFF;
inline constexpr long kFirstBlockOffset = static_cast<long>(kMagicSize);

enum class PackageError {
    OpenFailed = 0,
    ReadFailed = 1,
    AuthenticationFailed = 2,
    ConsistencyFailed = 3,
    General = 4,
};

// Ends in a line feed and two spaces; the package's full path follows.
const char* PackageErrorPrefix(PackageError kind);

// A package or transfer failure; the message names the package file, the
// reason (empty when there is nothing to add) says what was wrong with it.
class Upd_Exception : public std::runtime_error {
public:
    Upd_Exception(PackageError kind, const std::string& message, std::string reason = {})
        : std::runtime_error(message), kind_(kind), reason_(std::move(reason)) {}
    PackageError Kind() const { return kind_; }
    const std::string& Reason() const { return reason_; }

private:
    PackageError kind_;
    std::string reason_;
};

// Raises Upd_Exception with the message of kind and the path, and reason,
// when failed.
void CheckPackage(bool failed, PackageError kind, const std::string& path,
                  const std::string& reason = {});

std::uint32_t BlockSum(std::span<const std::uint8_t> data);

// The magic as read, un-scrambled in place: each byte from the first is
// XORed with key, stopping before a byte that is zero as read and after one
// the XOR turns into zero.
void UnscrambleMagic(std::span<std::uint8_t, kMagicSize> magic, std::uint8_t key);
bool IsPlainMagic(std::span<const std::uint8_t> magic);

// The key pair of a program that accepts scrambled packages: the package key
// (the default or the amplifier's answer) and the constant combined with it
// once the magic has been read.
struct MagicKey {
    std::uint8_t key;
    std::uint8_t constant;
};

struct PackageSummary {
    int blockCount = 0;
    std::uint32_t total = 0;
    bool scrambled = false;
};

// The validation pass over an open package: magic, every block's sum and
// the total. Without a key only a plain magic passes. On success the reader
// stands at the first block; every failure raises Upd_Exception naming path,
// with why where it can tell: the key a magic is scrambled for, how far a
// cut file reaches against what it needs, the system's words.
PackageSummary ValidatePackage(PackageReader& reader, const std::string& path,
                               std::optional<MagicKey> key);

// Opens path and runs the validation pass (pk1tool verify, the fuzz target).
PackageSummary ValidatePackageFile(const std::string& path, std::optional<MagicKey> key);
// Opens path for the validation pass; OpenFailed with the reason when it can't.
void OpenPackage(PackageReader& reader, const std::string& path);

struct PackageBlock {
    std::uint8_t tag = 0;
    std::array<std::uint8_t, kBlockDataSize> data{};
    std::uint32_t checksum = 0;
};

// Reads the next block record; false on a short read.
bool ReadBlock(PackageReader& reader, PackageBlock& block);
// ReadBlock of block number (from 1), raising ReadFailed naming path on a
// short read.
void ReadBlockOf(PackageReader& reader, PackageBlock& block, const std::string& path, int number);

// Why the magic as read fails: what it is instead.
std::string MagicReason(std::span<const std::uint8_t, kMagicSize> magic,
                        std::optional<MagicKey> key);

}  // namespace linamp
