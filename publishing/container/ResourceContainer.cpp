/*
 * Reads and writes the resource container appended to an ELF file, through the ByteSource
 * interface, so the same code works on a file descriptor or a block in memory. Reading starts from
 * the last 40 bytes: ReadTrailer looks for the magic, TrailerFits checks the trailer's numbers
 * against the file and the ELF header, and only then is the directory read whole, checked by its
 * CRC and parsed by ReadRecords, which keeps each entry's data between the container start and the
 * directory. Entry data are read or checked later, each against its own CRC.
 * EncodeResourceDirectory writes the records and trailer in the form this reading expects.
 */
#include "publishing/container/ResourceContainer.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "utilities/RegularFile.h"

namespace kelvara {
namespace {

// The trailer starts with these bytes; a file whose last 40 bytes do not start with them is read
// as having no container.
constexpr std::string_view kTrailerMagic = "KVRSRC01";
constexpr std::uint32_t kFormatVersion = 1;
// The smallest record: two number ids, language, offset, size and CRC.
constexpr std::size_t kMinimumRecordSize = 3 + 3 + 2 + 8 + 4 + 4;
// Data are checked in pieces of this size.
constexpr std::size_t kCheckPieceSize = 1u << 20;

// Sizes from the ELF standard: the e_ident bytes, then the whole file header for the 32-bit and
// the 64-bit class.
constexpr std::size_t kElfIdentSize = 16;
constexpr std::size_t kElf32HeaderSize = 52;
constexpr std::size_t kElf64HeaderSize = 64;

// Little-endian reading over a block that has been read whole; every read is checked.
class RecordReader {
public:
    // The view is not copied, so the bytes must outlive the reader; position_ only grows and never
    // passes bytes_.size(), so the subtractions in the Take methods cannot wrap.
    explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return position_ == bytes_.size(); }

    template <typename Integer>
    bool Take(Integer& value) {
        if (bytes_.size() - position_ < sizeof(Integer)) return false;
        std::uint64_t result = 0;
        for (std::size_t i = 0; i < sizeof(Integer); ++i) {
            // Byte i goes to bits 8i and up, so the bytes 0x34 0x12 give a uint16_t of 0x1234.
            result |= std::uint64_t{static_cast<std::uint8_t>(bytes_[position_ + i])} << (8 * i);
        }
        value = static_cast<Integer>(result);
        position_ += sizeof(Integer);
        return true;
    }

    bool TakeText(std::size_t length, std::string& text) {
        if (bytes_.size() - position_ < length) return false;
        text.assign(bytes_.substr(position_, length));
        position_ += length;
        return true;
    }

    // Reads an id in the form PutId writes: kind 0 is a number held in the u16 that follows; kind
    // 1 is text whose length is that u16, accepted only from 1 to kMaxResourceIdText bytes. Any
    // other kind fails the record, and with it the whole directory.
    bool TakeId(ResourceId& id) {
        std::uint8_t kind = 0;
        std::uint16_t value = 0;
        if (!Take(kind) || !Take(value)) return false;
        if (kind == 0) {
            id = ResourceId(static_cast<int>(value));
            return true;
        }
        std::string text;
        if (kind != 1 || value == 0 || value > kMaxResourceIdText || !TakeText(value, text)) return false;
        id = ResourceId(std::move(text));
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

template <typename Integer>
void Put(std::string& out, Integer value) {
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        // Writes the lowest byte first, the mirror of RecordReader::Take.
        out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
    }
}

void PutId(std::string& out, const ResourceId& id) {
    if (id.IsNumber()) {
        Put<std::uint8_t>(out, 0);
        Put<std::uint16_t>(out, static_cast<std::uint16_t>(id.Number()));
        return;
    }
    Put<std::uint8_t>(out, 1);
    // The length goes in 16 bits; on reading back, TakeId refuses empty names and names longer
    // than kMaxResourceIdText.
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(id.Name().size()));
    out += id.Name();
}

// The trailer's fields in the order they follow the magic: 8 + 4 + 4 + 8 + 8 + 4 + 4 makes the 40
// bytes of kResourceTrailerSize.
struct Trailer {
    std::uint32_t version = 0;
    std::uint32_t entryCount = 0;
    std::uint64_t containerStart = 0;
    std::uint64_t directoryOffset = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryCrc = 0;
};

// The ELF header's size, or 0 when the bytes are no ELF executable or shared object of a
// known class and byte order.
std::size_t ElfHeaderSize(const ByteSource& source) {
    // Sized for the larger 64-bit header; only the 16 identification bytes are read first, because
    // the class stored in them decides how much more to read.
    unsigned char header[kElf64HeaderSize] = {};
    if (!source.Read(0, header, kElfIdentSize)) return 0;
    if (std::memcmp(header, "\x7f" "ELF", 4) != 0) return 0;
    const unsigned elfClass = header[4];
    const unsigned byteOrder = header[5];
    // Byte 4 is the class (1 for 32-bit, 2 for 64-bit), byte 5 the byte order (1 little-endian, 2
    // big-endian) and byte 6 the identification version, which must be 1.
    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2) || header[6] != 1) return 0;
    const std::size_t headerSize = elfClass == 1 ? kElf32HeaderSize : kElf64HeaderSize;
    if (!source.Read(0, header, headerSize)) return 0;
    // e_type is the two bytes at offset 16, in the file's own byte order.
    const unsigned type = byteOrder == 1 ? header[16] | (header[17] << 8) : (header[16] << 8) | header[17];
    constexpr unsigned kExecutable = 2, kSharedObject = 3;
    return type == kExecutable || type == kSharedObject ? headerSize : 0;
}

// A file shorter than the trailer, one whose last bytes cannot be read, or one without the magic
// counts as having no container: the function returns true and leaves `present` false. After the
// magic come 32 bytes, which hold the six fields exactly.
bool ReadTrailer(const ByteSource& source, bool& present, Trailer& trailer) {
    char bytes[kResourceTrailerSize];
    present = false;
    if (source.Size() < kResourceTrailerSize ||
        !source.Read(source.Size() - kResourceTrailerSize, bytes, sizeof bytes)) {
        return true;
    }
    const std::string_view view(bytes, sizeof bytes);
    if (!view.starts_with(kTrailerMagic)) return true;
    present = true;
    RecordReader reader(view.substr(kTrailerMagic.size()));
    return reader.Take(trailer.version) && reader.Take(trailer.entryCount) && reader.Take(trailer.containerStart) &&
           reader.Take(trailer.directoryOffset) && reader.Take(trailer.directorySize) &&
           reader.Take(trailer.directoryCrc);
}

// The trailer's numbers fit together and inside the file.
bool TrailerFits(const Trailer& trailer, std::uint64_t fileSize, std::size_t elfHeaderSize) {
    // fileSize is at least kResourceTrailerSize here, because ReadTrailer reports a trailer only
    // in a file that long.
    const std::uint64_t directoryEnd = fileSize - kResourceTrailerSize;
    // The checks build on each other: the container starts after the ELF header, the directory
    // lies between the container start and the trailer and fills that gap exactly, and the entry
    // count cannot need more bytes than the directory holds. With records of at least 24 bytes, a
    // directory of 240 bytes admits at most 10 entries.
    return trailer.version == kFormatVersion && trailer.containerStart >= elfHeaderSize && trailer.containerStart <= trailer.directoryOffset &&
           trailer.directoryOffset <= directoryEnd && directoryEnd - trailer.directoryOffset == trailer.directorySize &&
           trailer.entryCount <= trailer.directorySize / kMinimumRecordSize;
}

// Each record goes to `take` as soon as it is parsed, so a failure later in the directory leaves
// the caller holding records already taken.
bool ReadRecords(std::string_view bytes, const Trailer& trailer, const ResourceRecordSink& take) {
    RecordReader reader(bytes);
    for (std::uint32_t i = 0; i < trailer.entryCount; ++i) {
        ResourceEntry entry;
        if (!reader.TakeId(entry.type) || !reader.TakeId(entry.name) || !reader.Take(entry.language) ||
            !reader.Take(entry.offset) || !reader.Take(entry.size) || !reader.Take(entry.crc)) {
            return false;
        }
        // Data lie between the ELF image and the directory.
        if (entry.offset < trailer.containerStart || entry.offset > trailer.directoryOffset ||
            trailer.directoryOffset - entry.offset < entry.size) {
            return false;
        }
        take(std::move(entry));
    }
    // The records must use up the directory exactly; spare bytes after the last record mark it as
    // damaged. With entryCount 0 the directory must be empty.
    return reader.AtEnd();
}

std::string UnreadableDataMessage(const ResourceEntry& entry) {
    return "cannot read resource " + DescribeResourceId(entry.name);
}

std::string DamagedDataMessage(const ResourceEntry& entry) {
    return "damaged resource " + DescribeResourceId(entry.name) + ": its data fail the CRC check";
}

// The CRC of `size` bytes at `offset`, read in pieces of at most kCheckPieceSize; none when
// they cannot all be read.
std::optional<std::uint32_t> ComputeBlockCrc(const ByteSource& source, std::uint64_t offset, std::uint32_t size) {
    // The buffer holds one piece at most, 1 MiB, whatever the block's size; a block of 0 bytes
    // reads nothing and gives CRC 0, the same value ResourceCrc gives for empty bytes.
    std::string piece(std::min<std::size_t>(size, kCheckPieceSize), '\0');
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < size; done += piece.size()) {
        // Only the last piece can be shorter: a 2.5 MiB block is read as 1 MiB, 1 MiB and 0.5 MiB.
        piece.resize(std::min<std::uint64_t>(size - done, kCheckPieceSize));
        // The first test keeps offset + done from wrapping past 2^64 before the read.
        if (offset > UINT64_MAX - done || !source.Read(offset + done, piece.data(), piece.size())) return std::nullopt;
        crc = ResourceCrc(crc, piece);
    }
    return crc;
}

// An entry's data judged by the CRC of its block.
bool JudgeResourceData(const ResourceEntry& entry, std::optional<std::uint32_t> blockCrc, std::string& error) {
    // A missing CRC means some piece could not be read, and it gets its own message, separate from
    // a CRC that does not match.
    if (!blockCrc) {
        error = UnreadableDataMessage(entry);
        return false;
    }
    if (*blockCrc != entry.crc) {
        error = DamagedDataMessage(entry);
        return false;
    }
    return true;
}

}  // namespace

// Numbers print with a leading #, as "#333"; text ids print as they stand.
std::string DescribeResourceId(const ResourceId& id) {
    if (!id.IsNumber()) return id.Name();
    std::string text = "#";
    text += std::to_string(id.Number());
    return text;
}

bool MemoryByteSource::Read(std::uint64_t offset, void* buffer, std::size_t size) const {
    // The offset is tested on its own first, so bytes_.size() - offset cannot wrap; reading 0
    // bytes at the very end succeeds.
    if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
    if (size != 0) std::memcpy(buffer, bytes_.data() + offset, size);
    return true;
}

bool DescriptorByteSource::Read(std::uint64_t offset, void* buffer, std::size_t size) const {
    // Bounds are checked against the size given at construction, not against the descriptor's
    // file.
    if (offset > size_ || size_ - offset < size) return false;
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        // pread may return fewer bytes than asked, so the loop carries on from where it stopped;
        // pread leaves the descriptor's file position unchanged.
        const ssize_t got = ::pread(descriptor_, out, size, static_cast<off_t>(offset));
        // A read cut short by a signal is retried; any other error, or 0 bytes where data should
        // be, fails the whole read.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool IsElfExecutable(const ByteSource& source) { return ElfHeaderSize(source) != 0; }

namespace {

// Numbers of an ELF file in its class and byte order.
class ElfReader {
public:
    ElfReader(const ByteSource& source, bool wide, bool littleEndian)
        : source_(source), wide_(wide), littleEndian_(littleEndian) {}

    bool Wide() const { return wide_; }
    // An unsigned number of `size` bytes at `offset`; 0 when the bytes are not there.
    std::uint64_t Get(std::uint64_t offset, int size) const {
        // The loop puts the least significant byte in bits 0 to 7: the first byte in a
        // little-endian file, the last in a big-endian one, so 34 12 and 12 34 each give 0x1234 in
        // their own order.
        unsigned char bytes[8] = {};
        // A field that is not there reads as 0, which ElfImageEnd treats as an absent table or an
        // empty range.
        if (!source_.Read(offset, bytes, static_cast<std::size_t>(size))) return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= static_cast<std::uint64_t>(bytes[littleEndian_ ? i : size - 1 - i]) << (8 * i);
        return value;
    }
    // An address-sized number: 8 bytes in a 64-bit file, 4 in a 32-bit one.
    std::uint64_t Word(std::uint64_t offset) const { return Get(offset, wide_ ? 8 : 4); }

private:
    const ByteSource& source_;
    bool wide_;
    bool littleEndian_;
};

// Clamps at UINT64_MAX, so a range whose end would pass 2^64 counts as reaching the very end
// rather than wrapping to a small number.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

std::uint64_t ElfImageEnd(const ByteSource& source) {
    const std::size_t headerSize = ElfHeaderSize(source);
    if (headerSize == 0) return 0;
    unsigned char ident[kElfIdentSize];
    if (!source.Read(0, ident, sizeof ident)) return 0;
    // Class 2 means 64-bit and byte order 1 means little-endian; ElfHeaderSize has already refused
    // any other values.
    const ElfReader elf(source, ident[4] == 2, ident[5] == 1);
    const bool wide = elf.Wide();
    // The header's fields: where the tables lie, an entry's size and their counts.
    const std::uint64_t programTable = elf.Word(wide ? 32 : 28), sectionTable = elf.Word(wide ? 40 : 32);
    // e_phentsize and e_phnum are 16 bits each, so their product is at most 65535 x 65535 and fits
    // easily in 64 bits.
    const std::uint64_t programEntry = elf.Get(wide ? 54 : 42, 2), programCount = elf.Get(wide ? 56 : 44, 2);
    const std::uint64_t sectionEntry = elf.Get(wide ? 58 : 46, 2), sectionCount = elf.Get(wide ? 60 : 48, 2);
    // The image reaches at least to the end of the header; each table and range found passes
    // through `reach`, which keeps the furthest end seen.
    std::uint64_t end = headerSize;
    const auto reach = [&end](std::uint64_t offset, std::uint64_t size) { end = std::max(end, SaturatingAdd(offset, size)); };
    // A table counts even when it lies past the bytes, so a cut-short file gives an end beyond its
    // size. With the program table at 64 and 13 entries of 56 bytes, the image reaches at least
    // 792.
    if (programTable != 0) reach(programTable, programEntry * programCount);
    if (sectionTable != 0) reach(sectionTable, sectionEntry * sectionCount);
    // Entries are read only where the table lies within the bytes.
    const bool programsThere = programTable != 0 && SaturatingAdd(programTable, programEntry * programCount) <= source.Size();
    // A table that runs past the bytes adds its own extent but none of its entries' ranges.
    for (std::uint64_t i = 0; programsThere && i < programCount; ++i) {
        const std::uint64_t at = programTable + i * programEntry;
        // p_offset and p_filesz
        reach(elf.Word(at + (wide ? 8 : 4)), elf.Word(at + (wide ? 32 : 16)));
    }
    const bool sectionsThere = sectionTable != 0 && SaturatingAdd(sectionTable, sectionEntry * sectionCount) <= source.Size();
    constexpr std::uint64_t kNoBits = 8;  // SHT_NOBITS: memory only, as .bss
    // Sections of type SHT_NOBITS are skipped: their size is memory they reserve, and counting it
    // would push the end past file bytes that do not exist.
    for (std::uint64_t i = 0; sectionsThere && i < sectionCount; ++i) {
        const std::uint64_t at = sectionTable + i * sectionEntry;
        if (elf.Get(at + 4, 4) == kNoBits) continue;
        // sh_offset and sh_size
        reach(elf.Word(at + (wide ? 24 : 16)), elf.Word(at + (wide ? 32 : 20)));
    }
    return end;
}

// Sizes are checked before any allocation: the trailer must fit the file, and the directory must
// be at most maxDirectorySize, before its bytes are allocated and read.
bool ReadResourceRecords(const ByteSource& source, std::uint64_t& containerStart, const ResourceRecordSink& take,
                         std::string& error, std::uint32_t maxDirectorySize) {
    const std::size_t elfHeaderSize = ElfHeaderSize(source);
    if (elfHeaderSize == 0) {
        error = "not an ELF executable";
        return false;
    }
    bool present = false;
    Trailer trailer;
    if (!ReadTrailer(source, present, trailer)) {
        error = "damaged resource table: cannot read its trailer";
        return false;
    }
    // A valid ELF file without a trailer is a success with no records; the container would start
    // at the file's end, where appended data would go.
    if (!present) {
        containerStart = source.Size();
        return true;
    }
    if (!TrailerFits(trailer, source.Size(), elfHeaderSize)) {
        error = "damaged resource table: its trailer does not fit the file";
        return false;
    }
    // Tested after TrailerFits, so the size compared here already matches the file; under the
    // default 64 MiB bound, a directory one byte larger is refused without being read.
    if (trailer.directorySize > maxDirectorySize) {
        error = "resource table refused: its directory of " + std::to_string(trailer.directorySize) +
                " bytes is larger than the " + std::to_string(maxDirectorySize) + " bytes allowed";
        return false;
    }
    std::string bytes(trailer.directorySize, '\0');
    if (!source.Read(trailer.directoryOffset, bytes.data(), bytes.size())) {
        error = "damaged resource table: cannot read its directory";
        return false;
    }
    // The CRC covers only the records, not the trailer, as EncodeResourceDirectory computes it.
    if (ResourceCrc(0, bytes) != trailer.directoryCrc) {
        error = "damaged resource table: its directory fails the CRC check";
        return false;
    }
    if (!ReadRecords(bytes, trailer, take)) {
        error = "damaged resource table: its entries do not fit the table";
        return false;
    }
    // Set only on success, so after any failure the caller's value stays as it was.
    containerStart = trailer.containerStart;
    return true;
}

bool ReadResourceDirectory(const ByteSource& source, ResourceDirectory& directory, std::string& error,
                           std::uint32_t maxDirectorySize) {
    // The caller's directory is emptied first, and records go into a local directory that replaces
    // it only on success, so a failure never leaves a partly filled directory.
    directory = ResourceDirectory();
    ResourceDirectory read;
    const auto keep = [&read](ResourceEntry&& entry) { read.entries.push_back(std::move(entry)); };
    if (!ReadResourceRecords(source, read.containerStart, keep, error, maxDirectorySize)) return false;
    directory = std::move(read);
    return true;
}

bool ReadResourceData(const ByteSource& source, const ResourceEntry& entry, std::string& bytes,
                      std::string& error) {
    // The whole entry is held in memory, up to 4 GiB for the largest u32 size; CheckResourceData
    // checks an entry without holding it.
    bytes.assign(entry.size, '\0');
    if (!source.Read(entry.offset, bytes.data(), bytes.size())) {
        // On either failure `bytes` is left empty, so no unchecked data reach the caller.
        bytes.clear();
        error = UnreadableDataMessage(entry);
        return false;
    }
    if (ResourceCrc(0, bytes) != entry.crc) {
        bytes.clear();
        error = DamagedDataMessage(entry);
        return false;
    }
    return true;
}

bool CheckResourceData(const ByteSource& source, const ResourceEntry& entry, std::string& error) {
    return JudgeResourceData(entry, ComputeBlockCrc(source, entry.offset, entry.size), error);
}

bool ResourceDataChecker::Check(const ResourceEntry& entry, std::string& error) {
    // Blocks are keyed by offset and size together, so two entries that share an offset but differ
    // in size are read separately.
    const auto block = std::pair(entry.offset, entry.size);
    auto found = blocks_.find(block);
    // A block is read only on its first use; its result, including an unreadable block's missing
    // CRC, is kept for later entries, and each entry is still judged against its own CRC.
    if (found == blocks_.end()) found = blocks_.emplace(block, ComputeBlockCrc(source_, entry.offset, entry.size)).first;
    return JudgeResourceData(entry, found->second, error);
}

const ResourceEntry* FindResource(const ResourceDirectory& directory, const ResourceId& type,
                                  const ResourceId& name, std::optional<std::uint16_t> language) {
    // The first match in directory order wins; when no language is given, an entry of any language
    // matches.
    const auto found = std::find_if(directory.entries.begin(), directory.entries.end(), [&](const ResourceEntry& entry) {
        return entry.type == type && entry.name == name && (!language || entry.language == *language);
    });
    return found == directory.entries.end() ? nullptr : &*found;
}

// Entries are written as they stand, offsets and CRCs unchanged; the caller places the data blocks
// and then puts these bytes at directoryOffset.
std::string EncodeResourceDirectory(const ResourceDirectory& directory, std::uint64_t directoryOffset) {
    std::string records;
    for (const ResourceEntry& entry : directory.entries) {
        PutId(records, entry.type);
        PutId(records, entry.name);
        Put(records, entry.language);
        Put(records, entry.offset);
        Put(records, entry.size);
        Put(records, entry.crc);
    }
    // The trailer follows the records directly, so the directory ends where the trailer starts,
    // which TrailerFits requires of a file it reads.
    std::string out = records;
    out += kTrailerMagic;
    Put(out, kFormatVersion);
    Put(out, static_cast<std::uint32_t>(directory.entries.size()));
    Put(out, directory.containerStart);
    Put(out, directoryOffset);
    // The directory size and CRC cover the records only; with no entries both are 0.
    Put(out, static_cast<std::uint32_t>(records.size()));
    Put(out, ResourceCrc(0, records));
    return out;
}

std::uint32_t ResourceCrc(std::uint32_t crc, std::string_view bytes) {
    // zlib takes lengths as uInt; feed large blocks in pieces.
    while (!bytes.empty()) {
        // Pieces of 1 GiB: a 3 GiB block takes three calls, each continuing the CRC of the call
        // before.
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = static_cast<std::uint32_t>(
            ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece)));
        bytes.remove_prefix(piece);
    }
    return crc;
}

ResourceFileReader::ResourceFileReader() = default;
ResourceFileReader::~ResourceFileReader() = default;

bool ResourceFileReader::Open(const std::string& path, std::string& error) {
    // The old directory is dropped before the new file is tried, so a failed Open leaves neither a
    // directory nor a file.
    directory_ = ResourceDirectory();
    file_ = std::make_unique<RegularFile>(path);
    if (!file_->IsOpen()) {
        error = "cannot open " + path + ": " + std::strerror(file_->Error());
        file_.reset();
        return false;
    }
    // The source only borrows the descriptor; file_ keeps it open for later Read calls.
    const DescriptorByteSource source(file_->Descriptor(), file_->Size());
    if (!ReadResourceDirectory(source, directory_, error)) {
        // The path goes in front of the reader's message, as in "path: damaged resource table:
        // ...".
        error = path + ": " + error;
        file_.reset();
        return false;
    }
    return true;
}

bool ResourceFileReader::Read(const ResourceEntry& entry, std::string& bytes, std::string& error) const {
    // Without a successful Open there is no file to read from.
    if (file_ == nullptr) {
        error = "no file is open";
        return false;
    }
    // Entries are expected to come from Directory() or Find(), whose offsets were checked against
    // this same file when it was opened.
    return ReadResourceData(DescriptorByteSource(file_->Descriptor(), file_->Size()), entry, bytes, error);
}

}  // namespace kelvara
