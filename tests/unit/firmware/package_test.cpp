/*
 * Builds firmware packages in memory, whole or damaged in one place, and checks which of them
 * validate, which error the others give and which kinds of file may be opened at all. Encode
 * starts from a good two-block layout and lets a case alter it. The bytes go to disk through
 * PackageFiles and come back through PackageReader and ValidatePackage, or by path through
 * ValidatePackageFile. The last two tests work in memory alone and pin down the XOR on the magic
 * and the byte layout of blocks and trailer.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>

#include "PackageFiles.h"
#include "firmware/Package.h"
#include "firmware/PackageKey.h"

namespace linamp {
namespace {

using test::Blocks;
using test::PackageFiles;
using Bytes = std::vector<std::uint8_t>;

constexpr MagicKey kDefaultKey{kDefaultPackageKey, kPackageKeyConstant};

// An empty function, as in Encode({}), leaves the layout alone and gives a package that validates,
// so in the other cases the edit alone accounts for the outcome.
Bytes Encode(const std::function<void(PackageLayout&)>& edit) {
    PackageLayout layout;
    layout.blocks = Blocks(2);
    if (edit) edit(layout);
    return EncodePackage(layout);
}

// The package variants of both programs: USB checks without a key, 232 with
// the built-in key pair.
TEST(ValidationPass, PackageVariants) {
    // Each row is validated twice, without a key (usb) and with kDefaultKey (serial). blocks is
    // compared only when validation returns, so rows that both must reject leave it at 0. An
    // unscrambled magic passes with the key too.
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<PackageError> usb, serial;  // nullopt: valid
        int blocks = 0;
    };
    // The data consists of the byte that also serves as end marker. The reader must look for the
    // marker only where a record starts, or it would end this package inside its block.
    const auto allFF = [] {
        PackageLayout layout;
        layout.blocks.resize(1);
        layout.blocks[0].data.fill(0xFF);
        return EncodePackage(layout);
    }();
    const Bytes twoBlocks = Encode({});
    Bytes cutShort = twoBlocks;
    // One whole record and 100 bytes of the second, so the data runs out inside a block.
    cutShort.resize(kMagicSize + kBlockRecordSize + 100);
    Bytes noMarker = twoBlocks;
    // Both records are whole; only the end marker and the total after it are gone.
    noMarker.resize(kMagicSize + 2 * kBlockRecordSize);
    // The magic is XORed with a single byte made from both halves of the key pair. The case with
    // mask ^ 1 is off by one bit, which must be enough for a rejection.
    const auto mask = static_cast<std::uint8_t>(kDefaultKey.key ^ kDefaultKey.constant);

    const Case cases[] = {
        {"short file", {'.', 'P', 'K'}, PackageError::ReadFailed, PackageError::ReadFailed},
        {"fourth byte 2", Encode([](auto& l) { l.magic[3] = '2'; }),
         PackageError::AuthenticationFailed, PackageError::AuthenticationFailed},
        {"scrambled with the default key", Encode([&](auto& l) { l.magic = ScrambledMagic(mask); }),
         PackageError::AuthenticationFailed, std::nullopt, 2},
        {"scrambled with another key", Encode([&](auto& l) { l.magic = ScrambledMagic(mask ^ 1); }),
         PackageError::AuthenticationFailed, PackageError::AuthenticationFailed},
        // 'P' XOR 'P' is zero: un-scrambling stops there.
        {"key equal to a magic character", Encode([](auto& l) { l.magic = ScrambledMagic('P'); }),
         PackageError::AuthenticationFailed, PackageError::AuthenticationFailed},
        {"only the magic", Encode([](auto& l) {
             // Without blocks and marker the file ends right after the magic, a read error. The
             // last row clears only the blocks and keeps the marker, which is a consistency error
             // instead.
             l.blocks.clear();
             l.endMarker = false;
         }),
         PackageError::ReadFailed,
         PackageError::ReadFailed},
        {"block checksum one too high",
         Encode([](auto& l) {
             // EncodePackage otherwise fills in the checksums itself: allFF sets none and still
             // validates. Without this flag the extra 1 would be lost.
             l.keepChecksums = true;
             l.blocks[1].checksum += 1;
         }),
         PackageError::ConsistencyFailed, PackageError::ConsistencyFailed},
        {"total not the sum of the checksums", Encode([](auto& l) { l.total = 12345; }),
         PackageError::ConsistencyFailed, PackageError::ConsistencyFailed},
        {"last block cut short", cutShort, PackageError::ReadFailed, PackageError::ReadFailed},
        {"no end marker", noMarker, PackageError::ReadFailed, PackageError::ReadFailed},
        {"total cut short", Bytes(twoBlocks.begin(), twoBlocks.end() - 1),
         PackageError::ReadFailed, PackageError::ReadFailed},
        {"trailing bytes ignored", Encode([](auto& l) { l.trailing = {1, 2, 3, 0xFF}; }),
         std::nullopt, std::nullopt, 2},
        {"block of 0xFF", allFF, std::nullopt, std::nullopt, 1},
        {"end marker and no block", Encode([](auto& l) { l.blocks.clear(); }),
         PackageError::ConsistencyFailed, PackageError::ConsistencyFailed},
    };

    PackageFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.Write("p.pk1", c.bytes);
        for (const auto& [key, expected] :
             {std::pair{std::optional<MagicKey>{}, c.usb}, std::pair{std::optional(kDefaultKey), c.serial}}) {
            SCOPED_TRACE(key ? "Linamp_232" : "Linamp_USB");
            // A new reader for each key, because validation moves the read position and the second
            // run has to begin at the magic again.
            PackageReader reader(path);
            ASSERT_TRUE(reader.IsOpen());
            try {
                const PackageSummary s = ValidatePackage(reader, path, key);
                // Dereferencing expected in the message is possible because gtest builds the
                // message only on failure, and then expected holds a value.
                EXPECT_FALSE(expected) << "passed; expected " << PackageErrorPrefix(*expected);
                EXPECT_EQ(s.blockCount, c.blocks);
                // The reader stands at the first block again.
                PackageBlock first;
                ASSERT_TRUE(ReadBlock(reader, first));
                EXPECT_EQ(first.checksum, BlockSum(first.data));
            } catch (const Upd_Exception& e) {
                // ASSERT leaves the test here, before the next lines would dereference an empty
                // optional.
                ASSERT_TRUE(expected) << e.what();
                EXPECT_EQ(e.Kind(), *expected);
                EXPECT_EQ(std::string(e.what()), PackageErrorPrefix(*expected) + path);
            }
        }
    }
}

TEST(ValidationPass, Messages) {
    EXPECT_STREQ(PackageErrorPrefix(PackageError::OpenFailed), "I/O error while opening file:\n  ");
    EXPECT_STREQ(PackageErrorPrefix(PackageError::ReadFailed),
                 "Read error while processing file:\n  ");
    EXPECT_STREQ(PackageErrorPrefix(PackageError::AuthenticationFailed),
                 "Authentication failed while processing file:\n  ");
    EXPECT_STREQ(PackageErrorPrefix(PackageError::ConsistencyFailed),
                 "Data consistency check failed while processing file:\n  ");
    EXPECT_STREQ(PackageErrorPrefix(static_cast<PackageError>(7)), "General I/O error on file:\n  ");
}

// File kinds other than a regular file are a POSIX matter.
#ifndef _WIN32
// What the operator may pick as a package: only a regular file is read, and
// nothing blocks on the open; the message stays as it is and the reason
// comes apart from it.
struct FileKind {
    const char* name;
    // Called in the test body, so the file is made only when its test runs, in that test's own
    // PackageFiles.
    std::function<std::string(PackageFiles&)> make;  // the path to pick
    std::optional<PackageError> error;               // nullopt: a valid package
    // Compared only when an exception is caught, so the valid row can leave it empty.
    const char* reason = "";
    bool permissionsApply = false;  // root reads any file
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FileKind.
// Failures then show the name instead of raw bytes.
void PrintTo(const FileKind& k, std::ostream* os) {
    *os << k.name;
}

class PackageFileKinds : public ::testing::TestWithParam<FileKind> {};

TEST_P(PackageFileKinds, OpenOnlyRegularFilesAndSayWhy) {
    const FileKind& k = GetParam();
    if (k.permissionsApply && ::geteuid() == 0)
        GTEST_SKIP() << "running as root, which may read a file without read permission";
    PackageFiles files;
    const std::string path = k.make(files);
    try {
        const PackageSummary s = ValidatePackageFile(path, std::nullopt);
        EXPECT_FALSE(k.error) << "passed; expected " << PackageErrorPrefix(*k.error);
        EXPECT_EQ(s.blockCount, 2);
    } catch (const Upd_Exception& e) {
        ASSERT_TRUE(k.error) << e.what();
        EXPECT_EQ(e.Kind(), *k.error);
        EXPECT_EQ(std::string(e.what()), PackageErrorPrefix(*k.error) + path);
        // what() was compared in full above, so the reason must be reachable here and must not be
        // appended to the message.
        EXPECT_EQ(e.Reason(), k.reason);
    }
}

const FileKind kFileKinds[] = {
    {"regular", [](PackageFiles& f) { return f.Write("ok.pk1", Encode({})); }, std::nullopt},
    {"empty", [](PackageFiles& f) { return f.Write("empty.pk1", {}); }, PackageError::ReadFailed,
     "The file is empty."},
    {"fifo",
     [](PackageFiles& f) {
         const std::string path = f.Path("fifo.pk1");
         // No one opens the other end, so a plain blocking open for reading would hang the test.
         // EXPECT is used because ASSERT cannot appear in a lambda that returns a value.
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
     },
     PackageError::OpenFailed, "It is a named pipe (FIFO), not a package file."},
    {"directory",
     [](PackageFiles& f) {
         const std::string path = f.Path("dir.pk1");
         std::filesystem::create_directory(path);
         return path;
     },
     PackageError::OpenFailed, "It is a directory, not a package file."},
    // /dev/null reads as an empty file; /dev/zero as endless valid blocks.
    {"dev_null", [](PackageFiles&) { return std::string("/dev/null"); }, PackageError::OpenFailed,
     "It is a character device, not a package file."},
    {"dev_zero", [](PackageFiles&) { return std::string("/dev/zero"); }, PackageError::OpenFailed,
     "It is a character device, not a package file."},
    {"unreadable",
     [](PackageFiles& f) {
         const std::string path = f.Write("locked.pk1", Encode({}));
         // The content is a valid package, which leaves the missing permission as the only cause
         // of failure.
         EXPECT_EQ(::chmod(path.c_str(), 0), 0);
         return path;
     },
     PackageError::OpenFailed, "Permission denied", true},
    {"missing", [](PackageFiles& f) { return f.Path("missing.pk1"); }, PackageError::OpenFailed,
     "No such file or directory"},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores, hence dev_null.
INSTANTIATE_TEST_SUITE_P(Kinds, PackageFileKinds, ::testing::ValuesIn(kFileKinds),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

TEST(Unscramble, StopsAtZerosAsReadAndAsMade) {
    struct Case {
        MagicBytes in;
        std::uint8_t key;
        MagicBytes out;
    } const cases[] = {
        {{0x01, 0x02, 0x03, 0x04, 0x05}, 0x10, {0x11, 0x12, 0x13, 0x14, 0x15}},
        // A zero as read is left, and so is everything after it.
        {{0x01, 0x00, 0x03, 0x04, 0x05}, 0x10, {0x11, 0x00, 0x03, 0x04, 0x05}},
        // A byte the key turns into zero is the last one changed.
        {{0x01, 0x10, 0x03, 0x04, 0x05}, 0x10, {0x11, 0x00, 0x03, 0x04, 0x05}},
    };
    for (const auto& c : cases) {
        MagicBytes m = c.in;
        UnscrambleMagic(m, c.key);
        EXPECT_EQ(m, c.out);
    }
}

TEST(PackageWriter, SplitsImagesPaddingTheLastBlockWithErasedBytes) {
    // The second block gets the last 10 image bytes at indexes 0 to 9, and padding from index 10.
    // As the image is all zeros, its checksum comes from the padding alone.
    Bytes image(kBlockDataSize + 10, 0x00);
    const auto blocks = SplitImage(image, 0x41);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].tag, 0x41);
    EXPECT_EQ(blocks[1].data[9], 0x00);
    EXPECT_EQ(blocks[1].data[10], 0xFF);
    EXPECT_EQ(blocks[1].checksum, (kBlockDataSize - 10) * 0xFFu);
    EXPECT_TRUE(SplitImage({}, 0).empty());

    // A block of 0xFF sums to 1 044 480, stored as 00 F0 0F 00.
    PackageLayout layout;
    layout.blocks = SplitImage(Bytes(kBlockDataSize, 0xFF), 0x41);
    const Bytes bytes = EncodePackage(layout);
    // The 5 bytes after the record are the end marker and the four-byte total.
    ASSERT_EQ(bytes.size(), kMagicSize + kBlockRecordSize + 5);
    // Skipping magic, tag and data leaves the checksum, low byte first, then the marker 0xFF, then
    // the total, which equals the checksum because there is one block.
    EXPECT_EQ(Bytes(bytes.begin() + kMagicSize + 1 + kBlockDataSize, bytes.end()),
              (Bytes{0x00, 0xF0, 0x0F, 0x00, 0xFF, 0x00, 0xF0, 0x0F, 0x00}));
}

}  // namespace
}  // namespace linamp
