#pragma once
// A package file open for binary reading, closed when the reader goes. Reads
// report whether every byte asked for arrived, so a cut file is a short read.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace linamp {

class PackageReader {
public:
    PackageReader() = default;
    explicit PackageReader(const std::string& path) { Open(path); }

    bool Open(const std::string& path);
    // Reads bytes held in memory (which must outlive the reader) as a file.
    bool OpenMemory(const std::uint8_t* bytes, std::size_t size);
    bool IsOpen() const { return file_ != nullptr; }
    void Close() { file_.reset(); }

    // True when all n bytes were read.
    bool Read(void* into, std::size_t n);
    bool ReadByte(std::uint8_t& value) { return Read(&value, 1); }
    bool ReadU32(std::uint32_t& value);
    bool Seek(long offset);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace linamp
