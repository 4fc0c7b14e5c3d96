/*
 * Tests the resource table that follows an ELF program: data blocks, a directory of 24-byte
 * records and a trailer at the very end that locates them. BuildContainer lays out such a file
 * from a copy of a small system program, chosen data and a list of entries. The tests then damage
 * it, cut it or point entries astray, and ReadResourceDirectory, ReadResourceRecords,
 * CheckResourceData, ResourceDataChecker and the file-level extract and embed calls must refuse
 * with a message. RecordingSource counts the reads these calls make, so tests can bound read sizes
 * and show that each block is read once.
 */
#include "publishing/container/ResourceContainer.h"

#include <gtest/gtest.h>

#include <functional>

#include "publishing/ResourceFiles.h"
#include "publishing/ResourceUpdate.h"
#include "tests/publishing/PublishingTestSupport.h"

namespace kelvara {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Overwrites the low size bytes of value, least significant first; value 2 with size 4 gives 02 00
// 00 00. at + size must lie within bytes.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A program followed by the given data blocks and a table describing `entries`.
std::string BuildContainer(const std::string& program, const std::string& data, std::vector<ResourceEntry> entries) {
    // Entry offsets are absolute file positions, so the container starts right after the program
    // and the directory is encoded for the position just after the data.
    ResourceDirectory directory;
    directory.containerStart = program.size();
    directory.entries = std::move(entries);
    return program + data + EncodeResourceDirectory(directory, program.size() + data.size());
}

// Type and name share the id, and the CRC is taken with seed 0 over exactly these bytes; a caller
// that later changes the size or offset keeps this CRC.
ResourceEntry Entry(std::uint16_t id, std::uint64_t offset, std::string_view bytes) {
    ResourceEntry entry;
    entry.type = id;
    entry.name = id;
    entry.offset = offset;
    entry.size = static_cast<std::uint32_t>(bytes.size());
    entry.crc = ResourceCrc(0, bytes);
    return entry;
}

// What reading the container and every entry's data says: "ok", or the first error.
std::string ReadEverything(const std::string& bytes) {
    const MemoryByteSource source(bytes);
    ResourceDirectory directory;
    std::string error;
    // A directory failure returns at once, so data errors show only for a table that reads.
    if (!ReadResourceDirectory(source, directory, error)) return error;
    std::string data;
    for (const ResourceEntry& entry : directory.entries) {
        if (!ReadResourceData(source, entry, data, error)) return error;
    }
    return "ok";
}

class ResourceContainerTest : public ::testing::Test {
protected:
    // Every file built from the fixture starts with this program, so its size is where the data
    // begin.
    const std::string program_ = ReadFile(test::kSmallProgram);
    const std::string first_ = "slideshow";
    // Built with an explicit length so that its three trailing bytes, a zero byte among them, are
    // kept.
    const std::string second_ = std::string(1000, '\x5a') + std::string("\0\1\2", 3);
    std::string Valid() const {
        // The two blocks sit back to back: 333 at the program's end and 500 nine bytes later,
        // right after "slideshow".
        const std::uint64_t start = program_.size();
        return BuildContainer(program_, first_ + second_,
                              {Entry(333, start, first_), Entry(500, start + first_.size(), second_)});
    }
};

TEST_F(ResourceContainerTest, AValidTableReadsAndAProgramWithoutOneHasNoResources) {
    EXPECT_EQ(ReadEverything(Valid()), "ok");
    ResourceDirectory directory;
    std::string error;
    // A bare program is no error: it reads with no entries, and its container start is its own
    // end.
    ASSERT_TRUE(ReadResourceDirectory(MemoryByteSource(program_), directory, error)) << error;
    EXPECT_TRUE(directory.entries.empty());
    EXPECT_EQ(directory.containerStart, program_.size());
}

TEST_F(ResourceContainerTest, DamagedTablesGiveAMessageNotAGuess) {
    const std::string valid = Valid();
    // Trailer fields written below, counted from its start: version at 8 (4 bytes), entry count at
    // 12 (4), container start at 16 (8), directory offset at 24 (8), directory size at 32 (4).
    const std::size_t trailer = valid.size() - kResourceTrailerSize;
    const std::size_t dataStart = program_.size();
    // The data run from the program's end to here, where the directory begins.
    const std::size_t directoryStart = dataStart + first_.size() + second_.size();
    using Damage = std::function<void(std::string&)>;
    const struct {
        const char* what;
        Damage damage;
        const char* expected;
    } cases[] = {
        {"a byte of the directory changed", [&](std::string& b) { b[directoryStart + 4] ^= 0x10; }, "CRC"},
        {"a byte of the data changed", [&](std::string& b) { b[dataStart + 20] ^= 0x01; }, "CRC"},
        {"unknown version", [&](std::string& b) { PutLittleEndian(b, trailer + 8, 2, 4); }, "does not fit"},
        {"directory past the end", [&](std::string& b) { PutLittleEndian(b, trailer + 24, valid.size(), 8); }, "does not fit"},
        {"directory offset overflowing",
         [&](std::string& b) { PutLittleEndian(b, trailer + 24, ~std::uint64_t{0} - 3, 8); }, "does not fit"},
        {"directory size past the trailer", [&](std::string& b) { PutLittleEndian(b, trailer + 32, 100000, 4); }, "does not fit"},
        {"container start after the directory",
         [&](std::string& b) { PutLittleEndian(b, trailer + 16, directoryStart + 1, 8); }, "does not fit"},
        {"container start inside the ELF header", [&](std::string& b) { PutLittleEndian(b, trailer + 16, 10, 8); }, "does not fit"},
        {"more entries than the directory holds", [&](std::string& b) { PutLittleEndian(b, trailer + 12, 1000, 4); }, "does not fit"},
        {"fewer entries than the directory holds", [&](std::string& b) { PutLittleEndian(b, trailer + 12, 1, 4); }, "entries do not fit"},
        {"ELF header damaged", [&](std::string& b) { b[1] = 'X'; }, "not an ELF executable"},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy of the valid file, and only part of the message is
        // required.
        std::string bytes = valid;
        c.damage(bytes);
        const std::string result = ReadEverything(bytes);
        EXPECT_NE(result.find(c.expected), std::string::npos) << c.what << ": " << result;
    }
}

TEST_F(ResourceContainerTest, EntriesMustLieBetweenTheProgramAndTheDirectory) {
    const std::uint64_t start = program_.size();
    const std::string data = first_;
    const struct {
        const char* what;
        std::uint64_t offset;
        std::uint32_t size;
    } cases[] = {
        {"inside the program", start - 1, 9},
        {"reaching into the directory", start + 1, 9},
        {"far past the file", start + 1000000, 1},
        {"offset plus size overflowing", ~std::uint64_t{0} - 2, 9},
    };
    for (const auto& c : cases) {
        // Entry takes the CRC over the nine bytes before the size is overwritten, so the bounds
        // must reject each case: start - 1 overlaps the program, start + 1 with 9 bytes ends one
        // byte into the directory, and ~0 - 2 plus 9 wraps past 2^64.
        ResourceEntry entry = Entry(333, c.offset, data);
        entry.size = c.size;
        EXPECT_NE(ReadEverything(BuildContainer(program_, data, {entry})).find("entries do not fit"), std::string::npos) << c.what;
    }
}

// A source that remembers the largest single read asked of it.
class RecordingSource : public ByteSource {
public:
    // Read is const in ByteSource, so the counters below are mutable.
    explicit RecordingSource(std::string_view bytes) : memory_(bytes) {}
    std::uint64_t Size() const override { return memory_.Size(); }
    bool Read(std::uint64_t offset, void* buffer, std::size_t size) const override {
        // Recorded before reading, so a failed request still counts toward the largest read.
        largestRead = std::max(largestRead, size);
        const bool read = memory_.Read(offset, buffer, size);
        (read ? bytesRead : failedReads) += read ? size : 1;
        return read;
    }
    // bytesRead sums the sizes of successful reads; failedReads adds one per failed request.
    mutable std::size_t largestRead = 0;
    mutable std::uint64_t bytesRead = 0;
    mutable std::uint64_t failedReads = 0;

private:
    MemoryByteSource memory_;
};

TEST_F(ResourceContainerTest, ADirectoryAboveTheCallersBoundIsRefusedUnread) {
    // Twenty records of 24 bytes, all of one block.
    std::vector<ResourceEntry> entries;
    for (std::uint16_t id = 500; id < 520; ++id) entries.push_back(Entry(id, program_.size(), first_));
    const std::string bytes = BuildContainer(program_, first_, entries);
    // The directory takes 20 x 24 = 480 bytes; the bound is inclusive, so 479 refuses and 480
    // reads.
    const std::uint32_t directorySize = 20 * 24;
    const RecordingSource source(bytes);
    ResourceDirectory directory;
    std::string error;
    // The fourth argument bounds the directory's size; a refusal leaves the entries empty.
    EXPECT_FALSE(ReadResourceDirectory(source, directory, error, directorySize - 1));
    EXPECT_EQ(error, "resource table refused: its directory of 480 bytes is larger than the 479 bytes allowed");
    EXPECT_LE(source.largestRead, 64u);  // the ELF header, then the trailer
    EXPECT_TRUE(directory.entries.empty());
    ASSERT_TRUE(ReadResourceDirectory(source, directory, error, directorySize)) << error;
    EXPECT_EQ(directory.entries.size(), 20u);
}

TEST_F(ResourceContainerTest, RecordsAreHandedOnInDirectoryOrderAndALaterBadOneFailsTheWhole) {
    std::vector<int> names;
    std::uint64_t start = 0;
    std::string error;
    // take receives each record as it is read, in directory order.
    const auto take = [&](ResourceEntry&& entry) { names.push_back(entry.name.Number()); };
    ASSERT_TRUE(ReadResourceRecords(MemoryByteSource(Valid()), start, take, error)) << error;
    EXPECT_EQ(names, (std::vector<int>{333, 500}));
    // start comes back as the container start, the program's end.
    EXPECT_EQ(start, program_.size());

    ResourceEntry outside = Entry(501, program_.size(), first_);
    outside.size = 1000;  // past the data, into the directory
    const std::string bad = BuildContainer(program_, first_, {Entry(333, program_.size(), first_), outside});
    // Record 333 is sound, but 501's 1000 bytes run past the nine data bytes into the directory,
    // so the whole read fails; what take received before that is not checked.
    EXPECT_FALSE(ReadResourceRecords(MemoryByteSource(bad), start, take, error));
    EXPECT_EQ(error, "damaged resource table: its entries do not fit the table");
}

TEST_F(ResourceContainerTest, DataAreCheckedInPiecesAsReadingThemWouldCheckThem) {
    const std::uint64_t start = program_.size();
    // Three MiB and four bytes, so checking it takes at least four reads of at most 1 MiB.
    const std::string large = std::string(3u << 20, '\x11') + "tail";
    std::string bytes = BuildContainer(program_, first_ + large,
                                       {Entry(333, start, first_), Entry(500, start + first_.size(), large)});
    for (const bool damaged : {false, true}) {
        // The flip lands 2 MiB + 5 bytes into the large block, and it changes bytes itself, so the
        // damage stays once made.
        if (damaged) bytes[start + first_.size() + (2u << 20) + 5] ^= 0x01;
        const RecordingSource source(bytes);
        ResourceDirectory directory;
        std::string error, checkError, readError, read;
        ASSERT_TRUE(ReadResourceDirectory(source, directory, error)) << error;
        // Reset so that only the data reads are measured.
        source.largestRead = 0;
        for (const ResourceEntry& entry : directory.entries) {
            // Checking and reading must agree on each entry's outcome and, below, on the message.
            EXPECT_EQ(CheckResourceData(source, entry, checkError), ReadResourceData(source, entry, read, readError));
        }
        EXPECT_EQ(checkError, readError);
        EXPECT_EQ(checkError.empty(), !damaged) << checkError;
        source.largestRead = 0;
        CheckResourceData(source, directory.entries[1], checkError);
        // Even a block of over 3 MiB is checked in reads of at most 1 MiB.
        EXPECT_LE(source.largestRead, std::size_t{1} << 20);
    }
}

// Entries pointing in any number at a few blocks: every entry is judged as CheckResourceData
// judges it alone, while each distinct block is read once, a good one, a bad one and one that
// cannot be read alike.
TEST_F(ResourceContainerTest, ACheckerReadsEachBlockOnceAndJudgesEveryEntryAsAlone) {
    const std::uint64_t start = program_.size();
    const std::string large = std::string(1u << 20, '\x33') + "large";  // two pieces
    const std::string other = std::string(4096, '\x44') + "other";
    // The file's own directory is empty; the entries below are judged against the bytes directly.
    const std::string bytes = BuildContainer(program_, large + other, {});
    const std::uint64_t otherAt = start + large.size();
    ResourceEntry wrongCrc = Entry(502, otherAt, other);
    // Same block as entry 501, with a CRC that cannot match it.
    wrongCrc.crc ^= 1;
    const ResourceEntry prefix = Entry(503, start, large.substr(0, 100));  // same offset, another block
    // Starts 10 bytes before the end but claims over 4,000 bytes, so reading it fails.
    const ResourceEntry pastTheEnd = Entry(504, bytes.size() - 10, other);
    std::vector<ResourceEntry> entries;
    for (int round = 0; round < 20; ++round) {
        for (const ResourceEntry& entry : {Entry(500, start, large), Entry(501, otherAt, other), wrongCrc, prefix, pastTheEnd}) {
            entries.push_back(entry);
            // Names shift by five each round, giving 100 distinct names, 500 to 599, over five
            // blocks.
            entries.back().name = ResourceId(entry.name.Number() + 5 * round);
        }
    }
    const RecordingSource source(bytes);
    ResourceDataChecker checker(source);
    std::size_t failed = 0;
    for (const ResourceEntry& entry : entries) {
        std::string aloneError, checkerError;
        // A fresh source here, so the recorded reads are the checker's alone.
        const bool alone = CheckResourceData(MemoryByteSource(bytes), entry, aloneError);
        ASSERT_EQ(checker.Check(entry, checkerError), alone) << DescribeResourceId(entry.name);
        EXPECT_EQ(checkerError, aloneError);
        failed += alone ? 0 : 1;
    }
    EXPECT_EQ(failed, 40u);  // the wrong CRC and the entry past the end, in every round
    // Each distinct offset and size is read once: entry 501's block also serves wrongCrc, and the
    // prefix adds its 100 bytes.
    EXPECT_EQ(source.bytesRead, large.size() + other.size() + 100);
    // The unreadable block is tried once, though twenty entries name it.
    EXPECT_EQ(source.failedReads, 1u);
}

TEST_F(ResourceContainerTest, EveryTruncationIsRefusedOrReadsAsNoTable) {
    const std::string valid = Valid();
    // Every prefix, from the empty file to one byte short of the whole.
    for (std::size_t size = 0; size < valid.size(); ++size) {
        const std::string cut = valid.substr(0, size);
        const MemoryByteSource source(cut);
        ResourceDirectory directory;
        std::string error;
        // Without its trailer the rest is bytes after the program, as any program may carry.
        if (ReadResourceDirectory(source, directory, error)) {
            EXPECT_TRUE(directory.entries.empty()) << "cut at " << size;
        } else {
            EXPECT_FALSE(error.empty()) << "cut at " << size;
        }
    }
}

TEST_F(ResourceContainerTest, ADamagedFileIsNeitherExtractedFromNorUpdated) {
    TempDir folder;
    std::string bytes = Valid();
    bytes[program_.size() + 3] ^= 0x40;  // inside the "slideshow" marker
    const std::string path = folder / "package.exe";
    WriteFile(path, bytes);
    std::string error;
    // Extracting the damaged entry fails on its CRC and leaves no output file behind.
    EXPECT_FALSE(ExtractResourceToFile(path, 333, folder / "marker", nullptr, &error));
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
    EXPECT_FALSE(test::FileExists(folder / "marker"));
    // The intact resource still comes out.
    ASSERT_TRUE(ExtractResourceToFile(path, 500, folder / "photo", nullptr, &error)) << error;
    EXPECT_EQ(ReadFile(folder / "photo"), second_);
    // An update would copy the damaged resource on: it is refused and the file kept.
    EXPECT_FALSE(EmbedResourceString(path, 501, "more", {}, &error));
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), bytes);

    bytes = Valid();
    bytes[bytes.size() - 30] ^= 0x01;  // the trailer's entry count
    WriteFile(path, bytes);
    // A damaged count is caught before any update, and the file keeps the bytes written.
    EXPECT_FALSE(EmbedResourceString(path, 501, "more", {}, &error));
    EXPECT_NE(error.find("damaged resource table"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), bytes);
    // Only the package and the extracted photo remain: no marker from the failed extract and no
    // leftover from the refused updates.
    EXPECT_EQ(test::FolderEntries(folder.Path()), (StringList{"package.exe", "photo"}));
}

}  // namespace
}  // namespace kelvara
