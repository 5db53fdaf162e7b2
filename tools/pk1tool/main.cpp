// pk1tool: makes, inspects and verifies firmware packages (.pk1) with the
// terminal's own package code.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Version.h"
#include "firmware/Package.h"
#include "firmware/PackageKey.h"
#include "firmware/PackageWriter.h"

namespace {

using namespace linamp;

constexpr const char* kUsage =
    "Usage: pk1tool make -o OUT.pk1 [--tag N] [--scramble KEY [--constant C]] IMAGE...\n"
    "       pk1tool info FILE\n"
    "       pk1tool verify FILE [--key K] [--constant C]\n"
    "       pk1tool --help | --version\n"
    "Makes, inspects and verifies firmware packages (.pk1).\n"
    "\n"
    "make    cuts the images, one after the other, into 4096-byte blocks, the last\n"
    "        one padded with 0xFF, each with tag N (default 0, never 255), and\n"
    "        writes them with their sums and the package total.\n"
    "        --scramble KEY scrambles the magic for Linamp_232 amplifiers whose\n"
    "        identification reply (or, without one, PackageKeyDefault) is KEY:\n"
    "        every magic byte is XORed with KEY XOR C, C being the constant\n"
    "        (PackageKeyConstant, default 0x2D). Keys for which KEY XOR C is one\n"
    "        of the characters of \".PK1\" are refused: no terminal could read them.\n"
    "info    lists the blocks (tag and sum), the total, and whether the magic is\n"
    "        scrambled. It does not un-scramble or judge the package: use verify.\n"
    "verify  runs the terminal's validation pass. Without --key it checks as\n"
    "        Linamp_USB does (a plain magic only); with --key K as Linamp_232 does\n"
    "        with package key K. Exits 1 with the terminal's message on failure.\n"
    "Numbers may be decimal or 0x-prefixed hexadecimal.\n";

std::optional<int> ParseByte(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || v < 0 || v > 255) return std::nullopt;
    return static_cast<int>(v);
}

int UsageError(const std::string& message) {
    return CommandLineError(std::cerr, "pk1tool", message);
}

int Fail(const std::string& message, int code = 2) {
    std::cerr << "pk1tool: " << message << "\n";
    return code;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

int Make(int argc, char** argv) {
    std::string out;
    int tag = 0;
    std::optional<int> scramble;
    int constant = kPackageKeyConstant;
    std::vector<std::string> images;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-o") {
            const char* v = value();
            if (!v) return UsageError("-o needs a file name");
            out = v;
        } else if (arg == "--tag") {
            const auto v = ParseByte(value());
            if (!v || *v == kEndMarker)
                return UsageError("--tag needs a number 0..254 (255 is the end marker)");
            tag = *v;
        } else if (arg == "--scramble") {
            scramble = ParseByte(value());
            if (!scramble) return UsageError("--scramble needs a key 0..255");
        } else if (arg == "--constant") {
            const auto v = ParseByte(value());
            if (!v) return UsageError("--constant needs a number 0..255");
            constant = *v;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("make: unknown option '" + arg + "'");
        } else {
            images.push_back(arg);
        }
    }
    if (out.empty()) return UsageError("make needs -o OUT.pk1");
    if (images.empty()) return UsageError("make needs at least one image");

    std::vector<std::uint8_t> image;
    for (const auto& path : images) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!ReadWholeFile(path, bytes, error)) return Fail(error);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    if (image.empty()) return Fail("the images are empty: a package needs at least one block");

    PackageLayout layout;
    layout.blocks = SplitImage(image, static_cast<std::uint8_t>(tag));
    if (scramble) {
        const auto mask = static_cast<std::uint8_t>(*scramble ^ constant);
        if (!ScrambleKeyUsable(mask))
            return Fail("key " + std::to_string(*scramble) + " with constant " +
                        std::to_string(constant) +
                        " turns a magic character into zero; choose another key");
        layout.magic = ScrambledMagic(mask);
    }
    const auto bytes = EncodePackage(layout);
    std::string error;
    if (!WriteFileBytes(out, bytes, &error)) return Fail(error);
    std::uint32_t total = 0;
    for (const auto& b : layout.blocks) total += b.checksum;
    std::printf("%s: %zu blocks, total 0x%08X%s\n", out.c_str(), layout.blocks.size(), total,
                scramble ? ", magic scrambled" : "");
    return 0;
}

int Info(int argc, char** argv) {
    if (argc != 1) return UsageError("info needs exactly one FILE");
    const std::string path = argv[0];
    PackageReader reader;
    if (!reader.Open(path)) return Fail(path + ": " + reader.Error(), 1);
    std::uint8_t magic[kMagicSize];
    if (!reader.Read(magic, sizeof magic)) return Fail(path + ": shorter than the magic", 1);
    std::printf("magic: %02X %02X %02X %02X %02X (%s)\n", magic[0], magic[1], magic[2], magic[3],
                magic[4], IsPlainMagic(magic) ? "plain" : "scrambled");
    PackageBlock block;
    std::uint32_t total = 0;
    for (int n = 1;; ++n) {
        std::uint8_t tag = 0;
        if (!reader.ReadByte(tag)) return Fail("ends without the end marker", 1);
        if (tag == kEndMarker) {
            std::uint32_t stored = 0;
            if (!reader.ReadU32(stored)) return Fail("the package total is cut short", 1);
            std::printf("blocks: %d\ntotal: 0x%08X (sum of the block sums 0x%08X%s)\n", n - 1,
                        stored, total, stored == total ? "" : ", DIFFERS");
            return 0;
        }
        block.tag = tag;
        if (!reader.Read(block.data.data(), block.data.size()) || !reader.ReadU32(block.checksum))
            return Fail("block " + std::to_string(n) + " is cut short", 1);
        const std::uint32_t sum = BlockSum(block.data);
        std::printf("block %d: tag 0x%02X, sum 0x%08X%s\n", n, tag, block.checksum,
                    sum == block.checksum ? "" : " (data sums to another value)");
        total += block.checksum;
    }
}

int Verify(int argc, char** argv) {
    std::string path;
    std::optional<int> key;
    int constant = kPackageKeyConstant;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key" || arg == "--constant") {
            const auto v = ParseByte(i + 1 < argc ? argv[++i] : nullptr);
            if (!v) return UsageError(arg + " needs a number 0..255");
            if (arg == "--key")
                key = *v;
            else
                constant = *v;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("verify: unknown option '" + arg + "'");
        } else if (path.empty()) {
            path = arg;
        } else {
            return UsageError("verify takes one FILE");
        }
    }
    if (path.empty()) return UsageError("verify needs a FILE");
    std::optional<MagicKey> magicKey;
    if (key) magicKey = MagicKey{static_cast<std::uint8_t>(*key), static_cast<std::uint8_t>(constant)};
    try {
        const PackageSummary s = ValidatePackageFile(path, magicKey);
        std::printf("%s: valid, %d blocks, total 0x%08X%s\n", path.c_str(), s.blockCount, s.total,
                    s.scrambled ? ", magic scrambled" : "");
        return 0;
    } catch (const Upd_Exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << VersionLine("pk1tool") << "\n";
        return 0;
    }
    if (command == "make") return Make(argc - 2, argv + 2);
    if (command == "info") return Info(argc - 2, argv + 2);
    if (command == "verify") return Verify(argc - 2, argv + 2);
    if (command.size() > 1 && command[0] == '-')
        return UsageError("unknown option '" + command + "'");
    return UsageError("unknown command '" + command + "'");
}
