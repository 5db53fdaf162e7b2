#include "firmware/PackageReader.h"

namespace linamp {

bool PackageReader::Open(const std::string& path) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    return IsOpen();
}

bool PackageReader::OpenMemory(const std::uint8_t* bytes, std::size_t size) {
    // fmemopen refuses an empty buffer; an empty file is a valid thing to read.
    static std::uint8_t none = 0;
    file_.reset(size == 0 ? ::fmemopen(&none, 1, "rb")
                          : ::fmemopen(const_cast<std::uint8_t*>(bytes), size, "rb"));
    if (file_ && size == 0) std::fseek(file_.get(), 0, SEEK_END);
    return IsOpen();
}

bool PackageReader::Read(void* into, std::size_t n) {
    return file_ && std::fread(into, 1, n, file_.get()) == n;
}

bool PackageReader::ReadU32(std::uint32_t& value) {
    std::uint8_t b[4];
    if (!Read(b, sizeof b)) return false;
    value = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
            (std::uint32_t(b[3]) << 24);
    return true;
}

bool PackageReader::Seek(long offset) {
    return file_ && std::fseek(file_.get(), offset, SEEK_SET) == 0;
}

}  // namespace linamp
