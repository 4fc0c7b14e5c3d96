/*
 * Tests PhotoSequence, which decodes a package's photos in order and steps through those that
 * decode, wrapping at both ends. Photos that fail to decode or exceed the pixel limit are skipped
 * and counted as left out, and a limited number of them keep their index and reason. Resources are
 * held in memory, built from photos of distinct widths, or read from a package file through a
 * counting byte source, so that the bytes and reads spent on one shared block can be bounded.
 */
#include "player/PhotoSequence.h"

#include <gtest/gtest.h>

#include "player/PlayerPackage.h"
#include "tests/player/PlayerTestSupport.h"
#include "utilities/RegularFile.h"

namespace kelvara::test {
namespace {

// Photos of distinct widths, so the current one tells which it is; `broken` indexes hold bytes
// that do not decode.
MemoryPackageResources PhotosOfWidths(const std::vector<int>& widths, const std::vector<int>& broken = {}) {
    // Index i is resource 500 + i, the ids the package reader counts as photos; each photo is 10
    // rows high.
    MemoryPackageResources resources;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const bool isBroken = std::find(broken.begin(), broken.end(), static_cast<int>(i)) != broken.end();
        resources.Set(static_cast<std::uint16_t>(500 + i),
                      isBroken ? std::string("not a picture") : EncodedPhoto(QuarteredPhoto(widths[i], 10)));
    }
    return resources;
}

TEST(PhotoSequence, StepsBothWaysAndWrapsRound) {
    const MemoryPackageResources resources = PhotosOfWidths({10, 20, 30});
    PhotoSequence photos(resources, 3);
    // Before First nothing is current, shown as index -1.
    EXPECT_EQ(photos.CurrentIndex(), -1);
    ASSERT_TRUE(photos.First());
    EXPECT_EQ(photos.Current().Width(), 10);
    // A step forward from the last photo wraps to the first, and a step back from the first
    // reaches the last, at index 2.
    const int forward[] = {20, 30, 10};
    for (const int width : forward) {
        ASSERT_TRUE(photos.Step(1));
        EXPECT_EQ(photos.Current().Width(), width);
    }
    ASSERT_TRUE(photos.Step(-1));
    EXPECT_EQ(photos.Current().Width(), 30);
    EXPECT_EQ(photos.CurrentIndex(), 2);
}

TEST(PhotoSequence, PhotosThatDoNotDecodeAreLeftOut) {
    // With indexes 0 and 2 broken, only widths 20 and 40 remain and the sequence alternates
    // between them in both directions.
    const MemoryPackageResources resources = PhotosOfWidths({10, 20, 30, 40}, {0, 2});
    PhotoSequence photos(resources, 4);
    ASSERT_TRUE(photos.First());
    EXPECT_EQ(photos.Current().Width(), 20);
    ASSERT_TRUE(photos.Step(1));
    EXPECT_EQ(photos.Current().Width(), 40);
    ASSERT_TRUE(photos.Step(1));
    EXPECT_EQ(photos.Current().Width(), 20);
    ASSERT_TRUE(photos.Step(-1));
    EXPECT_EQ(photos.Current().Width(), 40);
}

TEST(PhotoSequence, APhotoAboveThePixelLimitIsLeftOut) {
    const MemoryPackageResources resources = PhotosOfWidths({200, 20});
    // With a limit of 1000 pixels, 200 x 10 = 2000 is left out and 20 x 10 = 200 is shown;
    // PlayerSize{} is an empty frame.
    PhotoSequence photos(resources, 2, PlayerSize{}, 1000);
    ASSERT_TRUE(photos.First());
    EXPECT_EQ(photos.Current().Width(), 20);
}

TEST(PhotoSequence, NothingToShowWhenNoPhotoDecodes) {
    const MemoryPackageResources broken = PhotosOfWidths({10, 20}, {0, 1});
    PhotoSequence photos(broken, 2);
    // With nothing that decodes, First and Step both fail and the state stays as it was before
    // First.
    EXPECT_FALSE(photos.First());
    EXPECT_FALSE(photos.Step(1));
    EXPECT_TRUE(photos.Current().IsNull());
    EXPECT_EQ(photos.CurrentIndex(), -1);

    const MemoryPackageResources none;
    PhotoSequence empty(none, 0);
    EXPECT_FALSE(empty.First());
    EXPECT_FALSE(empty.Step(-1));
}

// A package may name one block for every photo it numbers. The block is read for its check
// once and decoded at most once, whatever the count, and every photo is still left out by
// name with the reason that holds for it.
TEST(PhotoSequence, PhotosSharingOneBlockAreJudgedOnce) {
    constexpr int kPhotos = 50000;
    constexpr std::uint32_t kDamagedSize = 4u << 20;
    const std::string tooLarge = JpegClaimingSize(30000, 30000);
    const struct {
        const char* name;
        std::uint32_t size;
        bool damaged;
        std::string reason;  // of photo 2
    } cases[] = {
        {"a damaged block", kDamagedSize, true, "damaged resource #501: its data fail the CRC check"},
        {"a block refused as too large", static_cast<std::uint32_t>(tooLarge.size()), false,
         "picture of 30000 x 30000 pixels exceeds the limit of 100000000 pixels"},
    };
    for (const auto& item : cases) {
        TempDir folder;
        PackageFile package(folder / "shared.exe");
        const std::string bytes = item.damaged ? std::string(item.size, '\x5a') : tooLarge;
        const std::uint64_t at = package.Append(bytes);
        // XOR with 1 flips the lowest bit of the correct CRC, so only the damaged block fails its
        // check.
        const std::uint32_t crc = ResourceCrc(0, bytes) ^ (item.damaged ? 1 : 0);
        // Every photo id is recorded with the same offset, size and CRC: 50000 entries sharing one
        // block.
        for (int i = 0; i < kPhotos; ++i) package.Record(PhotoResourceId(i), PhotoResourceId(i), at, item.size, crc);
        const std::string path = package.Finish();
        // 24 bytes for each directory entry, plus the trailer.
        const std::uint64_t directoryBytes = 24u * kPhotos + kResourceTrailerSize;

        const RegularFile file(path);
        ASSERT_TRUE(file.IsOpen()) << item.name;
        const DescriptorByteSource source(file.Descriptor(), file.Size());
        CountingByteSource::Counts counts;
        counts.watched = at;
        // watched marks the block's offset for readsAtWatched; the budget is four times the
        // directory and block, plus 1 MiB.
        counts.budget = 4 * (directoryBytes + item.size) + (1u << 20);
        std::string error;
        const std::unique_ptr<PackageResources> resources =
            OpenPackageResources(std::make_unique<CountingByteSource>(source, counts), path, error);
        ASSERT_NE(resources, nullptr) << item.name << ": " << error;
        // The reader finds that the last id holds the same bytes as the first photo.
        EXPECT_EQ(resources->SameBytesAs(PhotoResourceId(kPhotos - 1)), kFirstPhotoId) << item.name;

        PhotoSequence photos(*resources, kPhotos, PlayerSize{800, 600});
        EXPECT_FALSE(photos.First()) << item.name;
        // All 50000 photos are counted, but only kNamedLeftOutPhotos are named; the damaged reason
        // for index 1 names that photo's own resource, #501.
        EXPECT_EQ(photos.LeftOutCount(), kPhotos) << item.name;
        ASSERT_EQ(photos.NamedLeftOut().size(), static_cast<std::size_t>(kNamedLeftOutPhotos)) << item.name;
        EXPECT_EQ(photos.NamedLeftOut()[1].index, 1) << item.name;
        EXPECT_EQ(photos.NamedLeftOut()[1].reason, item.reason) << item.name;
        // The block's check reads it once from its start; a decode reads its start again.
        EXPECT_LE(counts.bytes, directoryBytes + 2 * item.size + 4096) << item.name;
        EXPECT_LE(counts.readsAtWatched, 3u) << item.name;
    }
}

TEST(PhotoSequence, ASinglePhotoStaysWhereItIs) {
    const MemoryPackageResources resources = PhotosOfWidths({10});
    PhotoSequence photos(resources, 1);
    ASSERT_TRUE(photos.First());
    // With one photo a step still succeeds and stays on index 0.
    ASSERT_TRUE(photos.Step(1));
    EXPECT_EQ(photos.CurrentIndex(), 0);
    EXPECT_EQ(photos.Current().Width(), 10);
}

}  // namespace
}  // namespace kelvara::test
