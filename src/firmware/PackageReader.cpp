/*
 * Reads a package as a stream of bytes from a path or from memory. Each platform has its own Open
 * and OpenMemory, while Read, ReadU32 and Seek are shared. Opening starts with a fresh error text
 * and offset; a failed open returns false and leaves its cause in error_. Reads move offset_ by
 * the bytes that really arrived, from which callers tell where a cut file ends.
 */
#include "firmware/PackageReader.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WholeFile.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace linamp {

#ifdef _WIN32

bool PackageReader::Open(const std::string& path) {
    file_.reset();
    error_.clear();
    size_ = 0;
    offset_ = 0;
    const std::wstring wide = WidePath(path);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &info)) {
        error_ = WindowsErrorText(GetLastError());
        return false;
    }
    // Tested before _wfopen, whose error for a directory would not say that it is one.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error_ = "It is a directory, not a package file.";
        return false;
    }
    file_.reset(::_wfopen(wide.c_str(), L"rb"));
    if (!file_) {
        error_ = std::strerror(errno);
        return false;
    }
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296.
    size_ = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

// The bytes are copied into the file, so the buffer is not needed after the return.
bool PackageReader::OpenMemory(const std::uint8_t* bytes, std::size_t size) {
    error_.clear();
    size_ = size;
    offset_ = 0;
    // No fmemopen here: a temporary file removed at close does the same.
    file_.reset(std::tmpfile());
    // The seek rewinds to the first byte and is also what C requires between writing and reading
    // the same stream.
    if (file_ && (std::fwrite(bytes, 1, size, file_.get()) != size ||
                  std::fseek(file_.get(), 0, SEEK_SET) != 0))
        file_.reset();
    if (!file_) error_ = std::strerror(errno);
    return IsOpen();
}

#else

namespace {

// What a path that is no regular file names instead.
const char* NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "It is a directory, not a package file.";
    if (S_ISFIFO(mode)) return "It is a named pipe (FIFO), not a package file.";
    if (S_ISCHR(mode)) return "It is a character device, not a package file.";
    if (S_ISBLK(mode)) return "It is a block device, not a package file.";
    if (S_ISSOCK(mode)) return "It is a socket, not a package file.";
    return "It is not a regular file.";
}

}  // namespace

bool PackageReader::Open(const std::string& path) {
    file_.reset();
    error_.clear();
    size_ = 0;
    offset_ = 0;
    // O_NONBLOCK: a FIFO without a writer, or a device, must not hold the
    // open; what it is decides right after. O_NOCTTY: a terminal named here
    // never becomes ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that
    // will be read.
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // The text is fetched before close, which may change errno.
        error_ = known ? NotAFile(st.st_mode) : std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and closes it; on failure it is still ours to
    // close.
    file_.reset(::fdopen(fd, "rb"));
    if (!file_) {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// fmemopen reads the caller's buffer directly, so the bytes must outlive the reading. Mode "rb"
// never writes to them, which makes the const_cast harmless.
bool PackageReader::OpenMemory(const std::uint8_t* bytes, std::size_t size) {
    error_.clear();
    size_ = size;
    offset_ = 0;
    // fmemopen refuses an empty buffer; an empty file is a valid thing to read.
    static std::uint8_t none = 0;
    file_.reset(size == 0 ? ::fmemopen(&none, 1, "rb")
                          : ::fmemopen(const_cast<std::uint8_t*>(bytes), size, "rb"));
    // Skips the one dummy byte, so that the first read finds the end as in an empty file.
    if (file_ && size == 0) std::fseek(file_.get(), 0, SEEK_END);
    if (!file_) error_ = std::strerror(errno);
    return IsOpen();
}

#endif

bool PackageReader::Read(void* into, std::size_t n) {
    if (!file_) return false;
    // Cleared so that a value left by an earlier call is not reported as this read's error.
    errno = 0;
    const std::size_t got = std::fread(into, 1, n, file_.get());
    offset_ += got;
    if (got == n) return true;
    // A plain end of file leaves error_ alone; FailShort then explains the short read by its byte
    // count.
    if (std::ferror(file_.get()) && errno != 0) error_ = std::strerror(errno);
    return false;
}

// Builds the number byte by byte, so the host's byte order does not matter: 78 56 34 12 gives
// 0x12345678. On a short read value stays untouched.
bool PackageReader::ReadU32(std::uint32_t& value) {
    std::uint8_t b[4];
    if (!Read(b, sizeof b)) return false;
    value = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
            (std::uint32_t(b[3]) << 24);
    return true;
}

// offset_ follows only a seek that worked, which keeps it in step with the stream.
bool PackageReader::Seek(long offset) {
    if (!file_ || std::fseek(file_.get(), offset, SEEK_SET) != 0) return false;
    offset_ = static_cast<std::uint64_t>(offset);
    return true;
}

}  // namespace linamp
