/*
 * Runs ImageStream's file and memory kinds side by side and alone. One script of writes, seeks and
 * reads must give identical results over a temporary file and over a growable memory block. Memory
 * streams are checked for whole-item counting on reads and writes, for refused seeks that leave
 * the position alone, and for growth in 4096-byte steps. Blocks supplied by the caller are never
 * reallocated and, when const, never written. A stream with no handle returns fixed values, and
 * MoveFrom hands a block or a caller's file to the target, leaving the caller's file open.
 */
#include "imaging/ImageStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

// Closes the tmpfile when the FilePtr goes out of scope; a later test shows that an ImageStream
// built over the raw pointer leaves it open.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One run of the same operations; every result is recorded so that a file stream and a memory
// stream can be compared step by step.
struct ScriptResult {
    // One entry per recorded call, in call order; booleans are stored as 0 or 1.
    std::vector<std::int64_t> steps;
    // Everything read back from position 0 at the end of the script.
    std::string content;
};

ScriptResult RunScript(ImageStream& stream) {
    ScriptResult result;
    auto record = [&result](std::int64_t value) { result.steps.push_back(value); };
    const std::string text = "Kelvara stream";

    // The text is 14 bytes, so the write count and the following Tell are both 14.
    record(static_cast<std::int64_t>(stream.Write(text.data(), 1, text.size())));
    record(stream.Tell());
    record(stream.PutByte(0x141));  // only the low byte is stored and returned
    // Position 4 holds 'a', so GetByte leaves the position at 5, and the two 4-byte items read
    // from there are "ra strea", ending at 13.
    record(stream.Seek(4, SEEK_SET));
    record(stream.GetByte());
    char buffer[16] = {};
    record(static_cast<std::int64_t>(stream.Read(buffer, 4, 2)));
    record(std::string(buffer, 8) == "ra strea");
    record(stream.Tell());
    // Three bytes left: one whole 2-byte item, and the partial item is consumed anyway.
    record(stream.Seek(-3, SEEK_END));
    // With 15 bytes, END - 3 is 12; one 2-byte item is counted, yet Tell ends at 15, which is the
    // end.
    record(static_cast<std::int64_t>(stream.Read(buffer, 2, 4)));
    record(stream.Tell());
    record(stream.AtEnd() != 0);
    // A write past the end leaves a gap that reads back as zeros.
    record(stream.Seek(10, SEEK_END));
    // Seeking 10 past the 15-byte end and writing one byte gives size 26 and position 26, and
    // GetPosition stores 26 over the -5 placed in position.
    record(static_cast<std::int64_t>(stream.Write("Z", 1, 1)));
    record(stream.Size());
    record(stream.Tell());
    std::int64_t position = -5;
    record(stream.GetPosition(&position));
    record(position);
    // A negative target is refused with -1 and the position stays 26.
    record(stream.Seek(-1, SEEK_SET));
    record(stream.Tell());
    record(stream.Seek(0, SEEK_SET));
    result.content.resize(64);
    // Asking for 64 bytes from the start returns only the 26 there, so content is cut to that
    // length; the next GetByte then gives -1 and AtEnd is true.
    result.content.resize(stream.Read(result.content.data(), 1, result.content.size()));
    record(stream.GetByte());
    record(stream.AtEnd() != 0);
    record(stream.Flush());
    record(stream.HasError());
    return result;
}

TEST(ImageStreamTest, FileAndMemoryStreamsAnswerTheScriptAlike) {
    FilePtr file(std::tmpfile());
    ASSERT_NE(file, nullptr);
    ImageStream fileStream(file.get());
    const ScriptResult fromFile = RunScript(fileStream);

    ImageStream memoryStream(StreamKind::Memory);
    ASSERT_NE(memoryStream.Open(nullptr, nullptr), nullptr);
    const ScriptResult fromMemory = RunScript(memoryStream);

    // Each number matches the recorded step at the same index in both runs.
    const std::vector<std::int64_t> expected = {
        14, 14, 0x41, 0, 'a', 2, 1, 13, 0, 1, 15, 1, 0, 1, 26, 26, 0, 26, -1, 26, 0, -1, 1, 0, 0};
    EXPECT_EQ(fromFile.steps, expected);
    EXPECT_EQ(fromMemory.steps, expected);
    // The 'A' is the low byte of 0x141, and the ten zero bytes are the gap left by writing past
    // the end.
    const std::string content = std::string("Kelvara streamA") + std::string(10, '\0') + "Z";
    EXPECT_EQ(fromFile.content, content);
    EXPECT_EQ(fromMemory.content, content);
}

TEST(ImageStreamTest, MemoryReadCountsWholeItemsAndStopsAtTheEnd) {
    const std::array<std::uint8_t, 10> block = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
    ImageStream stream(block.data(), static_cast<std::int64_t>(block.size()));
    std::array<std::uint8_t, 12> buffer{};
    // Three 4-byte items ask for 12 bytes but the block has 10: all 10 are copied, yet only 2
    // whole items are counted.
    EXPECT_EQ(stream.Read(buffer.data(), 4, 3), 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 10),
              std::vector<std::uint8_t>(block.begin(), block.end()));
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_EQ(stream.Read(buffer.data(), 1, 1), 0u);
    EXPECT_EQ(stream.AtEnd(), 1);

    // A 0xFF byte is a byte, not the end marker.
    ASSERT_EQ(stream.Seek(-1, SEEK_END), 0);
    EXPECT_EQ(stream.GetByte(), 0xFF);
    EXPECT_EQ(stream.GetByte(), -1);

    // A request whose byte count does not fit in size_t is served as far as the data goes.
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 0);
    // 2 times SIZE_MAX wraps around in size_t, so the request is served as far as the 10 bytes go,
    // counting 5 two-byte items.
    EXPECT_EQ(stream.Read(buffer.data(), 2, std::numeric_limits<std::size_t>::max()), 5u);
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_EQ(stream.Read(nullptr, 1, 1), 0u);
}

TEST(ImageStreamTest, MemorySeekRefusesNegativeAndOverflowingTargets) {
    ImageStream stream(StreamKind::Memory);
    ASSERT_NE(stream.Open(nullptr, nullptr), nullptr);
    ASSERT_EQ(stream.Write("0123456789", 1, 10), 10u);
    ASSERT_EQ(stream.Seek(3, SEEK_SET), 0);
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t offset;
        int origin;
    };
    // From position 3 in 10 bytes: SET -1, CUR -4 and END -11 all land below 0, origin 7 is none
    // of the three, and max from CUR or END would overflow int64.
    for (const Case& c : {Case{-1, SEEK_SET}, Case{-4, SEEK_CUR}, Case{-11, SEEK_END}, Case{0, 7},
                          Case{max, SEEK_CUR}, Case{max, SEEK_END}}) {
        EXPECT_EQ(stream.Seek(c.offset, c.origin), -1) << c.offset << " from " << c.origin;
        EXPECT_EQ(stream.Tell(), 3) << c.offset << " from " << c.origin;
    }
    // The farthest position is allowed; nothing can be written or read there.
    ASSERT_EQ(stream.Seek(max, SEEK_SET), 0);
    EXPECT_EQ(stream.Write("x", 1, 1), 0u);
    EXPECT_EQ(stream.PutByte('x'), -1);
    EXPECT_EQ(stream.GetByte(), -1);
    // The refused write leaves the used size at 10, and the block stays at the first 4096-byte
    // step.
    EXPECT_EQ(stream.UsedSize(), 10);
    EXPECT_EQ(stream.AllocatedSize(), 4096);
}

TEST(ImageStreamTest, MemoryStreamGrowsInFixedSteps) {
    ImageStream stream(StreamKind::Memory);
    const std::vector<std::uint8_t> data(5000, 0x5A);
    // Before Open there is no block, so both the write and PutByte do nothing.
    EXPECT_EQ(stream.Write(data.data(), 1, data.size()), 0u) << "no block before Open";
    EXPECT_EQ(stream.PutByte(1), -1);

    ASSERT_NE(stream.Open(nullptr, nullptr), nullptr);
    // 5000 bytes round up to two 4096-byte steps, 8192.
    EXPECT_EQ(stream.Write(data.data(), 1, data.size()), data.size());
    EXPECT_EQ(stream.UsedSize(), 5000);
    EXPECT_EQ(stream.AllocatedSize(), 8192);
    const void* block = stream.Handle();
    // One more byte fits the same block, so neither the allocated size nor the block pointer
    // changes.
    EXPECT_EQ(stream.PutByte(7), 7);
    EXPECT_EQ(stream.AllocatedSize(), 8192);
    EXPECT_EQ(stream.Handle(), block);
    EXPECT_EQ(stream.Reserve(100), block) << "a smaller request changes nothing";
    // 8193 bytes need a third step, 12288; Reserve grows the allocation without changing the used
    // size.
    ASSERT_NE(stream.Reserve(8193), nullptr);
    EXPECT_EQ(stream.AllocatedSize(), 12288);
    EXPECT_EQ(stream.UsedSize(), 5001);
}

TEST(ImageStreamTest, WriteThatCannotGrowReportsTheShortCount) {
    ImageStream stream(StreamKind::Memory);
    ASSERT_NE(stream.Open(nullptr, nullptr), nullptr);
    const std::vector<std::uint8_t> data(4096, 0x33);
    ASSERT_EQ(stream.Write(data.data(), 1, 10), 10u);
    ASSERT_EQ(stream.AllocatedSize(), 4096);
    // No block can hold this many bytes: what fits is written, whole items are counted.
    EXPECT_EQ(stream.Write(data.data(), 2, std::numeric_limits<std::size_t>::max()), 2043u);
    EXPECT_EQ(stream.UsedSize(), 4096);
    EXPECT_EQ(stream.Write(data.data(), 1, 1), 1u) << "ordinary growth still works";
    EXPECT_EQ(stream.UsedSize(), 4097);
}

TEST(ImageStreamTest, CallersBlockIsNeverReallocated) {
    std::array<std::uint8_t, 8> block{};
    ImageStream stream(block.data(), static_cast<std::int64_t>(block.size()));
    ASSERT_EQ(stream.Seek(6, SEEK_SET), 0);
    // Two bytes fit; the rest would need a bigger block, which is not ours to reallocate.
    EXPECT_EQ(stream.Write("abcd", 1, 4), 2u);
    EXPECT_EQ(stream.Handle(), block.data());
    EXPECT_EQ(block[6], 'a');
    EXPECT_EQ(block[7], 'b');
    // PutByte at position 8 and Reserve(9) both need room past the 8 bytes and fail; Reserve(8)
    // fits and returns the same block.
    EXPECT_EQ(stream.PutByte('e'), -1);
    EXPECT_EQ(stream.Reserve(9), nullptr);
    EXPECT_EQ(stream.Reserve(8), block.data());
    EXPECT_EQ(stream.UsedSize(), 8);
    // Close returns -1 for the caller's block and leaves the handle in place.
    EXPECT_EQ(stream.Close(), -1);
    EXPECT_EQ(stream.Handle(), block.data());
}

TEST(ImageStreamTest, ConstBlockIsOnlyRead) {
    const std::array<std::uint8_t, 4> block = {1, 2, 3, 4};
    ImageStream stream(block.data(), static_cast<std::int64_t>(block.size()));
    // A const block gives a read-only stream: writes and Reserve fail and the block keeps its
    // bytes, while reading still works.
    EXPECT_EQ(stream.Write("zz", 1, 2), 0u);
    EXPECT_EQ(stream.PutByte('z'), -1);
    EXPECT_EQ(stream.Reserve(1), nullptr);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(stream.GetByte(), 1);
}

TEST(ImageStreamTest, StreamWithoutHandleAnswersFixedValues) {
    for (StreamKind kind : {StreamKind::File, StreamKind::Memory}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ImageStream stream(kind);
        char buffer[4] = {};
        std::int64_t position = 99;
        // Without a handle Seek still returns 0 while every query reports -1, reads and writes
        // move nothing, position keeps its 99, and Close returns 0.
        EXPECT_EQ(stream.Seek(1, SEEK_SET), 0);
        EXPECT_EQ(stream.Tell(), -1);
        EXPECT_EQ(stream.Size(), -1);
        EXPECT_EQ(stream.Flush(), -1);
        EXPECT_EQ(stream.AtEnd(), -1);
        EXPECT_EQ(stream.HasError(), -1);
        EXPECT_EQ(stream.GetPosition(&position), -1);
        EXPECT_EQ(position, 99);
        EXPECT_EQ(stream.GetByte(), -1);
        EXPECT_EQ(stream.PutByte('a'), -1);
        EXPECT_EQ(stream.Read(buffer, 1, 4), 0u);
        EXPECT_EQ(stream.Write(buffer, 1, 4), 0u);
        EXPECT_EQ(stream.Reserve(10), nullptr);
        EXPECT_EQ(stream.Close(), 0);
    }
}

TEST(ImageStreamTest, ClosingAStreamOverTheCallersFileLeavesItOpen) {
    FilePtr file(std::tmpfile());
    ASSERT_NE(file, nullptr);
    {
        ImageStream stream(file.get());
        EXPECT_EQ(stream.Write("abc", 1, 3), 3u);
        // Close over the caller's file returns -1 and keeps the handle, so the stream can still
        // report its size.
        EXPECT_EQ(stream.Close(), -1);
        EXPECT_EQ(stream.Handle(), file.get());
        EXPECT_EQ(stream.Size(), 3);
        EXPECT_EQ(stream.Tell(), 3) << "Size puts the position back";
    }
    // The stream is gone; the file is still the caller's and usable.
    EXPECT_EQ(std::fputs("de", file.get()), 1);
    EXPECT_EQ(std::ftell(file.get()), 5);
}

TEST(ImageStreamTest, FilePositionsPastFourGigabytesKeepAllTheirBits) {
    FilePtr file(std::tmpfile());
    ASSERT_NE(file, nullptr);
    ImageStream stream(file.get());
    // Sparse: nothing is written before the far position.
    constexpr std::int64_t kFar = (std::int64_t{5} << 30) + 3;
    ASSERT_EQ(stream.Seek(kFar, SEEK_SET), 0);
    EXPECT_EQ(stream.Tell(), kFar);
    ASSERT_EQ(stream.PutByte('z'), 'z');
    EXPECT_EQ(stream.Size(), kFar + 1);
    std::int64_t position = 0;
    ASSERT_EQ(stream.GetPosition(&position), 0);
    EXPECT_EQ(position, kFar + 1);
    ASSERT_EQ(stream.Seek(-1, SEEK_CUR), 0);
    EXPECT_EQ(stream.GetByte(), 'z');
    // Size is kFar + 1, so seeking back kFar from the end lands at 1.
    ASSERT_EQ(stream.Seek(-kFar, SEEK_END), 0);
    EXPECT_EQ(stream.Tell(), 1);
}

TEST(ImageStreamTest, MoveFromHandsTheBlockOverOnce) {
    auto source = std::make_unique<ImageStream>(StreamKind::Memory);
    ASSERT_NE(source->Open(nullptr, nullptr), nullptr);
    ASSERT_EQ(source->Write("payload", 1, 7), 7u);
    ASSERT_EQ(source->Seek(3, SEEK_SET), 0);

    ImageStream target(StreamKind::File);
    // The target takes the source's kind, block and position 3, where the 'l' of "payload" sits.
    target.MoveFrom(*source);
    EXPECT_EQ(target.Kind(), StreamKind::Memory);
    EXPECT_EQ(target.Tell(), 3);
    EXPECT_EQ(target.GetByte(), 'l');

    char buffer[8] = {};
    // The source is left with no handle, so it reads nothing and Tell gives -1.
    EXPECT_EQ(source->Handle(), nullptr);
    EXPECT_EQ(source->Read(buffer, 1, 7), 0u);
    EXPECT_EQ(source->Tell(), -1);
    source.reset();  // frees nothing: the sanitizers catch a double free

    ASSERT_EQ(target.Seek(0, SEEK_SET), 0);
    EXPECT_EQ(target.Read(buffer, 1, 7), 7u);
    EXPECT_EQ(std::string(buffer, 7), "payload");
}

TEST(ImageStreamTest, MoveFromAStreamOverTheCallersFileKeepsItUnowned) {
    FilePtr file(std::tmpfile());
    ASSERT_NE(file, nullptr);
    {
        ImageStream outer(file.get());
        ImageStream inner(StreamKind::File);
        // The moved stream keeps the caller's file unowned and writes 'q' at position 0; outer has
        // no handle left, so its Close returns 0 like any handle-less stream.
        inner.MoveFrom(outer);
        EXPECT_FALSE(inner.Owned());
        EXPECT_EQ(inner.PutByte('q'), 'q');
        EXPECT_EQ(outer.Close(), 0);
    }
    // The file outlives both streams: 'r' lands after 'q', at position 1, leaving the position at
    // 2.
    EXPECT_EQ(std::fputc('r', file.get()), 'r');
    EXPECT_EQ(std::ftell(file.get()), 2);
}

}  // namespace
}  // namespace kelvara::test
