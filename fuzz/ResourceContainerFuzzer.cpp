// libFuzzer target: arbitrary bytes as an executable with a resource table. Whatever reads is
// checked against its CRC, written again with the table encoder and must read back the same;
// checking data in pieces must agree with reading them whole, a checker that remembers each
// block must agree with both, a bound on the directory must refuse exactly the directories
// above it, and the end of the ELF image is found for ELF files only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "publishing/container/ResourceContainer.h"

namespace {

// Enough entries to reach every record shape; more only slow the run.
constexpr std::size_t kMaxEntriesChecked = 64;
// A bound some seeds' directories pass and others do not.
constexpr std::uint32_t kSmallDirectoryBound = 4096;

// Reading with the small bound gives the same records, or refuses a larger directory.
void CheckBoundedRead(const kelvara::ByteSource& source, const kelvara::ResourceDirectory& directory) {
    using namespace kelvara;
    std::uint64_t start = 0;
    std::size_t taken = 0;
    std::string error;
    const auto count = [&taken](ResourceEntry&&) { ++taken; };
    if (ReadResourceRecords(source, start, count, error, kSmallDirectoryBound)) {
        if (taken != directory.entries.size() || start != directory.containerStart) __builtin_trap();
    } else if (error.find("larger than the") == std::string::npos) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvara;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const MemoryByteSource source(bytes);
    if ((ElfImageEnd(source) == 0) == IsElfExecutable(source)) __builtin_trap();
    ResourceDirectory directory;
    std::string error;
    if (!ReadResourceDirectory(source, directory, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (directory.containerStart > size) __builtin_trap();
    CheckBoundedRead(source, directory);

    ResourceDirectory rebuilt;
    rebuilt.containerStart = directory.containerStart;
    std::string file(bytes.substr(0, directory.containerStart));
    std::string resource;
    ResourceDataChecker checker(source);
    for (std::size_t i = 0; i < directory.entries.size() && i < kMaxEntriesChecked; ++i) {
        ResourceEntry entry = directory.entries[i];
        std::string checkError, checkerError;
        const bool checked = CheckResourceData(source, entry, checkError);
        if (checker.Check(entry, checkerError) != checked || checkerError != checkError) __builtin_trap();
        if (!ReadResourceData(source, entry, resource, error)) {
            if (checked || checkError != error) __builtin_trap();
            continue;
        }
        if (!checked) __builtin_trap();
        if (resource.size() != entry.size || ResourceCrc(0, resource) != entry.crc) __builtin_trap();
        entry.offset = file.size();
        file += resource;
        rebuilt.entries.push_back(entry);
    }
    file += EncodeResourceDirectory(rebuilt, file.size());

    ResourceDirectory reread;
    if (!ReadResourceDirectory(MemoryByteSource(file), reread, error) ||
        reread.entries.size() != rebuilt.entries.size() || reread.containerStart != rebuilt.containerStart) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < reread.entries.size(); ++i) {
        const ResourceEntry& a = reread.entries[i];
        const ResourceEntry& b = rebuilt.entries[i];
        if (!(a.type == b.type) || !(a.name == b.name) || a.language != b.language || a.offset != b.offset ||
            a.size != b.size || a.crc != b.crc || a.type.IsNumber() != b.type.IsNumber()) {
            __builtin_trap();
        }
    }
    return 0;
}
