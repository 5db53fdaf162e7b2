// Arbitrary files through the package validation pass: it either accepts
// the file, with the reader back at the first block, or raises Upd_Exception.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "firmware/Package.h"
#include "firmware/PackageWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace linamp;
    if (size < 1) return 0;
    // The first byte picks the program: bit 0 set, Linamp_232 with its key.
    const bool serial = data[0] & 1;
    const MagicKey key{static_cast<std::uint8_t>(data[0] >> 1), 0x2D};
    // In memory: the same stdio reads as from a file, without a file per run.
    static const std::string path = "/packages/fuzz.pk1";
    PackageReader reader;
    if (!reader.OpenMemory(data + 1, size - 1)) return 0;
    try {
        const PackageSummary s =
            ValidatePackage(reader, path, serial ? std::optional(key) : std::nullopt);
        if (s.blockCount <= 0) __builtin_trap();
        PackageBlock first;
        if (!ReadBlock(reader, first) || BlockSum(first.data) != first.checksum) __builtin_trap();
    } catch (const Upd_Exception& e) {
        if (std::string(e.what()).find(path) == std::string::npos) __builtin_trap();
    }
    return 0;
}
