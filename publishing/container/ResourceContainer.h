// The resource container appended to an ELF executable: the resources of a photo package
// (its photos and its slide-show marker) travel inside the player program's own file. The
// program loader maps only what the ELF headers name and ignores bytes after them, so the
// container changes nothing in how the file runs.
//
// Layout after the ELF image, all numbers little-endian:
//   resource data, one block per entry, in any order
//   directory: one record per entry
//       type id, name id  (u8 kind: 0 number, then u16; 1 text, then u16 length and bytes)
//       u16 language, u64 offset of the data in the file, u32 size, u32 CRC-32 of the data
//   trailer, the last 40 bytes of the file
//       "KVRSRC01", u32 format version (1), u32 entry count, u64 container start (the end of
//       the ELF image), u64 directory offset, u32 directory size, u32 CRC-32 of the directory
//
// This one parser serves the program, which writes packages, and the player, which reads its
// own file (kOwnExecutablePath). Every offset and size is checked against the file before it
// is used; a damaged container is refused with a message, never half read. A package is a
// file people pass on, so a reader can also bound the directory it accepts and check an
// entry's data in pieces, without holding them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ResourceId.h"

namespace kelvara {

class RegularFile;

// The language every resource is written with unless the caller names one: English (United
// States).
inline constexpr std::uint16_t kDefaultResourceLanguage = 1033;

// "#333" for a number, the name otherwise; for messages.
std::string DescribeResourceId(const ResourceId& id);

// A running program's own file.
inline constexpr const char* kOwnExecutablePath = "/proc/self/exe";

inline constexpr std::size_t kResourceTrailerSize = 40;
// Names longer than this are refused as ids; no resource name needs more. Numbers are 16-bit.
inline constexpr std::size_t kMaxResourceIdText = 1024;
// The largest directory read by default; a reader of files from elsewhere passes less.
inline constexpr std::uint32_t kMaxResourceDirectorySize = 64u << 20;

struct ResourceEntry {
    ResourceId type{0};
    ResourceId name{0};
    std::uint16_t language = kDefaultResourceLanguage;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
};

struct ResourceDirectory {
    // Where the ELF image ends: the container (if any) starts here, and an update keeps the
    // file's bytes before it.
    std::uint64_t containerStart = 0;
    std::vector<ResourceEntry> entries;
};

// Random access to the bytes of a file or of a memory block.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `offset`; false when they are not all there.
    virtual bool Read(std::uint64_t offset, void* buffer, std::size_t size) const = 0;
};

class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, void* buffer, std::size_t size) const override;

private:
    std::string_view bytes_;
};

// An open descriptor read with pread; the caller keeps it open.
class DescriptorByteSource : public ByteSource {
public:
    DescriptorByteSource(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* buffer, std::size_t size) const override;

private:
    int descriptor_;
    std::uint64_t size_;
};

// True when the bytes start with the header of an ELF executable or shared object.
bool IsElfExecutable(const ByteSource& source);

// Where the ELF image of `source` ends: the furthest of its header, its program and section
// header tables, its segments' file bytes and its sections' (bytes a section only reserves in
// memory take none in the file). What a linker writes ends there; whatever follows was
// appended. 0 for bytes that are no ELF executable; a table or range past the end of the
// bytes counts to where it would end.
std::uint64_t ElfImageEnd(const ByteSource& source);

// Reads the container's directory. A valid ELF file without a container gives an empty
// directory starting at the end of the file. False with `error` set for a file that is no
// ELF executable or whose container is damaged, and for a directory larger than
// `maxDirectorySize`, which is refused before it is read.
bool ReadResourceDirectory(const ByteSource& source, ResourceDirectory& directory, std::string& error,
                           std::uint32_t maxDirectorySize = kMaxResourceDirectorySize);

// The same, handing each record to `take` in directory order instead of keeping them all, for
// a reader that keeps only the few it looks for. On false the records taken so far are to be
// dropped: the directory as a whole is damaged. `containerStart` is set on success.
using ResourceRecordSink = std::function<void(ResourceEntry&& entry)>;
bool ReadResourceRecords(const ByteSource& source, std::uint64_t& containerStart, const ResourceRecordSink& take,
                         std::string& error, std::uint32_t maxDirectorySize = kMaxResourceDirectorySize);

// The bytes of one entry of a directory read from the same source, checked against its CRC.
bool ReadResourceData(const ByteSource& source, const ResourceEntry& entry, std::string& bytes,
                      std::string& error);

// Checks an entry's data against its CRC, reading them in pieces of at most 1 MiB, so that a
// large entry costs time but no memory.
bool CheckResourceData(const ByteSource& source, const ResourceEntry& entry, std::string& error);

// CheckResourceData for many entries of one source, reading each distinct data block (offset
// and size) once: the block's CRC is remembered, good or not, and every later entry naming the
// block is judged by it. A package may point all its entries at one large block; checked one by
// one, they would read it again for each. The source outlives the checker.
class ResourceDataChecker {
public:
    explicit ResourceDataChecker(const ByteSource& source) : source_(source) {}
    bool Check(const ResourceEntry& entry, std::string& error);

private:
    const ByteSource& source_;
    // Each block's CRC, or none when its bytes cannot be read.
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::optional<std::uint32_t>> blocks_;
};

// The entry with this type and name (and language, when one is given); null when none.
const ResourceEntry* FindResource(const ResourceDirectory& directory, const ResourceId& type,
                                  const ResourceId& name, std::optional<std::uint16_t> language = {});

// The directory records and trailer that follow the data blocks, whose offsets the entries
// hold; `directoryOffset` is where these bytes will start in the file.
std::string EncodeResourceDirectory(const ResourceDirectory& directory, std::uint64_t directoryOffset);

// CRC-32 (zlib's) continued over more bytes.
std::uint32_t ResourceCrc(std::uint32_t crc, std::string_view bytes);

// A file's container, read on demand: the directory when it opens, each entry's data when
// asked. The player opens kOwnExecutablePath.
class ResourceFileReader {
public:
    ResourceFileReader();
    ~ResourceFileReader();
    ResourceFileReader(const ResourceFileReader&) = delete;
    ResourceFileReader& operator=(const ResourceFileReader&) = delete;

    bool Open(const std::string& path, std::string& error);
    const ResourceDirectory& Directory() const { return directory_; }
    const ResourceEntry* Find(const ResourceId& type, const ResourceId& name,
                              std::optional<std::uint16_t> language = {}) const {
        return FindResource(directory_, type, name, language);
    }
    bool Read(const ResourceEntry& entry, std::string& bytes, std::string& error) const;

private:
    std::unique_ptr<RegularFile> file_;
    ResourceDirectory directory_;
};

}  // namespace kelvara
