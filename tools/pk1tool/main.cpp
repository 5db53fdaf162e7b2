// pk1tool: makes, inspects and verifies firmware packages (.pk1) with the
// terminal's own package code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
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

// The figures in this text are typed in, not computed: 1044480 is 255 blocks of 4096 bytes. A
// change to kEndMarker, kBlockDataSize or kPackageKeyConstant has to be repeated here by hand.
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
    "        of the characters of \".PK1\" are refused: no terminal could read them;\n"
    "        so is KEY equal to C, which would leave the magic plain.\n"
    "        The images are regular files of together at most 1044480 bytes\n"
    "        (255 blocks). OUT.pk1 is replaced only once it is written whole.\n"
    "info    lists the blocks (tag and sum), the total, and whether the magic is\n"
    "        scrambled. It does not un-scramble or judge the package: use verify.\n"
    "verify  runs the terminal's validation pass. Without --key it checks as\n"
    "        Linamp_USB does (a plain magic only); with --key K as Linamp_232 does\n"
    "        with package key K. Exits 1 with the terminal's message on failure,\n"
    "        and under it what was wrong with the file.\n"
    "Numbers may be decimal or 0x-prefixed hexadecimal.\n";

// Takes null so that callers can pass a missing argument straight in; null, empty text, trailing
// characters and values outside 0..255 all give nullopt. Base 0 lets the prefix pick the base, so
// "0x2D" and "45" both give 45.
std::optional<int> ParseByte(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like one of its own.
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    // With no digits at all, end stays at the start of the non-empty text, so the *end test
    // catches "abc" as well as "12x".
    if (errno != 0 || *end != '\0' || v < 0 || v > 255) return std::nullopt;
    return static_cast<int>(v);
}

int UsageError(const std::string& message) {
    return CommandLineError(std::cerr, "pk1tool", message);
}

// Returns the code so that callers can write "return Fail(...)". The default 2 serves make and the
// handlers in main; Info passes 1 for a file it cannot read through.
int Fail(const std::string& message, int code = 2) {
    std::cerr << "pk1tool: " << message << "\n";
    return code;
}

// A package holds at most one block per tag value (0xFF is the end marker).
constexpr std::size_t kMaxImageBytes = std::size_t{kEndMarker} * kBlockDataSize;

std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Names what path is when it is not a regular file; empty when it is one.
std::string NotRegular(const struct stat& st) {
    // Works on a filled stat, so the same wording serves the check by path in IsRegularFile and
    // the check on an open descriptor in AppendImage.
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "is a directory, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a regular file";
    if (S_ISFIFO(st.st_mode)) return "is a pipe, not a regular file";
    return "is not a regular file";
}

// Checks by path what the package reader is about to open: a directory, a
// device such as /dev/zero, or a pipe would be read without end or not at all.
bool IsRegularFile(const std::string& path, std::string& error) {
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The text doubles as the result: empty means a regular file, so error is also cleared on
    // success.
    error = NotRegular(st);
    if (!error.empty()) error = path + ": " + error;
    return error.empty();
}

// Owns one descriptor and closes it on every way out of the scope. A negative value is allowed, so
// the result of a failed open can be wrapped first and tested afterwards. Copying is deleted
// because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Appends the file to image, reading at most one byte more than fits under
// kMaxImageBytes, so that nothing larger than a package is ever loaded.
bool AppendImage(const std::string& path, std::vector<std::uint8_t>& image, std::string& error) {
    // Non-blocking: opening a pipe must not wait for a writer before it is refused.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // A failed open skips fstat, so errno still tells why the open failed.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Asks the open descriptor, not the path, so the file examined is the very one read below,
    // even if the name is pointed elsewhere meanwhile.
    if (const std::string what = NotRegular(st); !what.empty()) {
        error = path + ": " + what;
        return false;
    }
    // Cannot wrap below zero: a call that takes image past the limit returns false, and Make stops
    // there instead of calling again.
    const std::size_t room = kMaxImageBytes - image.size();
    std::vector<std::uint8_t> chunk(kBlockDataSize);
    for (std::size_t got = 0;;) {
        // got is at most room here, so at least one byte is requested and a result of 0 really
        // means end of file. With room 0, an empty file still succeeds, while a file with content
        // delivers one byte and fails the test below.
        const ssize_t n = ::read(fd.get(), chunk.data(), std::min(chunk.size(), room + 1 - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        // Appended before the limit is tested, so after a failure image may hold part of this
        // file; the caller must drop it.
        image.insert(image.end(), chunk.begin(), chunk.begin() + n);
        got += static_cast<std::size_t>(n);
        if (got > room) {
            error = path + ": the images hold more than " + std::to_string(kMaxImageBytes) +
                    " bytes, the most a package can hold (" + std::to_string(kEndMarker) +
                    " blocks of " + std::to_string(kBlockDataSize) + ")";
            return false;
        }
    }
}

// Writes a temporary file beside path and renames it over path, so that an
// interrupted or failed run leaves no partial package and an old one intact.
bool WritePackage(const std::string& path, const std::vector<std::uint8_t>& bytes,
                  std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // The temporary file sits in the target's own directory because rename does not work across
    // file systems. "out/a.pk1" gives "out/.a.pk1.XXXXXX"; mkstemp needs the six X at the end and
    // overwrites them in place, so temp then holds the real name.
    std::string temp =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const Fd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; a package gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::size_t done = 0;
    // With a umask of 022 this gives 0644.
    bool ok = ::fchmod(fd.get(), 0666 & ~mask) == 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes, hence the loop; a result of 0 counts as
        // failure, so it cannot spin without progress.
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The order matters: the data is flushed to disk before the new name points at it, and any
    // earlier failure skips the rename, leaving the old file untouched.
    ok = ok && ::fsync(fd.get()) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // errno is turned into text before unlink, which could overwrite it.
        error = path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
    }
    return ok;
}

// Reads the whole command line before touching a file, then loads the images, cuts them into
// blocks, settles the magic, encodes and writes. Everything that can be refused is refused before
// WritePackage, so a rejected run creates no output. A repeated option overrides the earlier one.
int Make(int argc, char** argv) {
    std::string out;
    int tag = 0;
    std::optional<int> scramble;
    int constant = kPackageKeyConstant;
    std::vector<std::string> images;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i past the value so that the loop does not take it for an image; null when the
        // command line ends, which ParseByte turns into nullopt.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-o") {
            const char* v = value();
            if (!v) return UsageError("-o needs a file name");
            out = v;
        } else if (arg == "--tag") {
            const auto v = ParseByte(value());
            // A block tagged 255 would be read as the end of the package, as the loop in Info
            // shows.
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
    // The images are joined without a gap: files of 5000 and 3192 bytes make 8192 bytes, exactly
    // two blocks, with the second file starting inside the second block.
    for (const auto& path : images) {
        std::string error;
        if (!AppendImage(path, image, error)) return Fail(error);
    }
    // A single empty image among others is accepted; only an empty sum is refused.
    if (image.empty()) return Fail("the images are empty: a package needs at least one block");

    PackageLayout layout;
    layout.blocks = SplitImage(image, static_cast<std::uint8_t>(tag));
    if (scramble) {
        // Key 0x11 with constant 0x2D gives the mask 0x3C.
        const auto mask = static_cast<std::uint8_t>(*scramble ^ constant);
        const std::string pair = "key " + Hex(*scramble) + " with constant " + Hex(constant);
        if (mask == 0)
            return Fail(pair +
                        " changes nothing (their XOR is 0): the magic would stay plain; "
                        "leave out --scramble for a plain package");
        // A byte XORed with itself is zero: key 0x7D with constant 0x2D gives 0x50, the code of
        // 'P'.
        if (!ScrambleKeyUsable(mask))
            return Fail(pair + " turns a magic character into zero; choose another key");
        layout.magic = ScrambledMagic(mask);
    }
    const auto bytes = EncodePackage(layout);
    std::string error;
    if (!WritePackage(out, bytes, error)) return Fail(error);
    // Adds the block sums again for the message alone; the 32-bit sum wraps on overflow.
    std::uint32_t total = 0;
    for (const auto& b : layout.blocks) total += b.checksum;
    std::printf("%s: %zu blocks, total 0x%08X%s\n", out.c_str(), layout.blocks.size(), total,
                scramble ? ", magic scrambled" : "");
    return 0;
}

// Walks the file in stored order: magic, then tag, data and sum for each block, then the end
// marker and the total. Sums that differ are only pointed out in the listing and still return 0;
// status 1 means the file could not be opened or ends too early.
int Info(int argc, char** argv) {
    if (argc != 1) return UsageError("info needs exactly one FILE");
    const std::string path = argv[0];
    if (std::string error; !IsRegularFile(path, error)) return Fail(error, 1);
    PackageReader reader;
    if (!reader.Open(path)) return Fail(path + ": " + reader.Error(), 1);
    std::uint8_t magic[kMagicSize];
    if (!reader.Read(magic, sizeof magic)) return Fail(path + ": shorter than the magic", 1);
    std::printf("magic: %02X %02X %02X %02X %02X (%s)\n", magic[0], magic[1], magic[2], magic[3],
                magic[4], IsPlainMagic(magic) ? "plain" : "scrambled");
    PackageBlock block;
    std::uint32_t total = 0;
    // n is the number of the block about to be read, so at the end marker n - 1 blocks have been
    // listed: after two blocks the marker is met with n at 3.
    for (int n = 1;; ++n) {
        std::uint8_t tag = 0;
        if (!reader.ReadByte(tag)) return Fail("ends without the end marker", 1);
        // Must be tested before any data is read, since the total follows the marker directly.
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
        // Adds the stored sum, not the computed one, so damaged data shows up at its own block
        // while the total can still agree.
        total += block.checksum;
    }
}

// Collects the arguments and leaves the judging to ValidatePackageFile. --constant has an effect
// only together with --key, because without a key no MagicKey is built.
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
    if (key)
        magicKey = MagicKey{static_cast<std::uint8_t>(*key), static_cast<std::uint8_t>(constant)};
    // Only a rejected package is handled here, with status 1; other exceptions pass on to main and
    // end with 2.
    try {
        const PackageSummary s = ValidatePackageFile(path, magicKey);
        std::printf("%s: valid, %d blocks, total 0x%08X%s\n", path.c_str(), s.blockCount, s.total,
                    s.scrambled ? ", magic scrambled" : "");
        return 0;
    } catch (const Upd_Exception& e) {
        std::cerr << e.what() << "\n";
        if (!e.Reason().empty()) std::cerr << e.Reason() << "\n";
        return 1;
    }
}

}  // namespace

// Hands each command its arguments from argv + 2 on, so index 0 there is the first word after the
// command name. The return value becomes the exit status.
int Run(int argc, char** argv) {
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
    // A lone "-" is reported as an unknown command, not as an option.
    if (command.size() > 1 && command[0] == '-')
        return UsageError("unknown option '" + command + "'");
    return UsageError("unknown command '" + command + "'");
}

int main(int argc, char** argv) {
    // Whatever goes wrong ends with a message and a failure status, never an abort.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one to be reached.
        return Fail("out of memory");
    } catch (const std::exception& e) {
        return Fail(e.what());
    } catch (...) {
        return Fail("unexpected failure");
    }
}
