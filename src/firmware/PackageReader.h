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

    // Opens a regular file only, and never waits for it: a FIFO, a device or
    // a directory is refused at once. On failure Error() says why.
    bool Open(const std::string& path);
    // Reads bytes held in memory (which must outlive the reader) as a file.
    bool OpenMemory(const std::uint8_t* bytes, std::size_t size);
    bool IsOpen() const { return file_ != nullptr; }
    void Close() { file_.reset(); }

    // Why the last Open or Read failed, in the system's words; empty when
    // a read merely met the end of the file.
    const std::string& Error() const { return error_; }
    // The file's size when it was opened.
    std::uint64_t Size() const { return size_; }
    // Bytes from the start of the file to the next one read; after a short
    // read, where the file ended.
    std::uint64_t Offset() const { return offset_; }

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
    std::string error_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace linamp
