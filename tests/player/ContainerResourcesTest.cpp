// The player's view of the resources appended to its file.
#include <gtest/gtest.h>

#include "player/PackageResources.h"
#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

// Returns either the bytes or the error in angle brackets, so one EXPECT_EQ checks both outcomes;
// the default limit is 1 << 20, which is 1,048,576 bytes.
std::string ReadAll(const PackageResources& resources, std::uint16_t id, std::uint64_t maxBytes = 1 << 20) {
    std::string bytes, error;
    return ReadPackageResource(resources, id, maxBytes, bytes, error) ? bytes : "<" + error + ">";
}

TEST(ContainerResources, EachNumberIsTheFirstRecordWhoseTypeAndNameAreIt) {
    TempDir folder;
    PackageFile file(folder / "package.exe");
    const std::uint64_t other = file.Append("of another type");
    // In these two records type and name differ (7 and 500), so neither gives number 7 or number
    // 500.
    file.Record(7, 500, other, 15, ResourceCrc(0, "of another type"));
    file.Record(500, 7, other, 15, ResourceCrc(0, "of another type"));
    // Two records give the number 500; the first one wins, so "second" is never read.
    file.Add(500, "first");
    file.Add(500, "second");
    // 0xFFFF is the largest number a std::uint16_t can hold, and it is still found.
    file.Add(0xFFFF, "last number");
    std::string error;
    const std::unique_ptr<PackageResources> resources = OpenPackageResources(file.Finish(), error);
    ASSERT_NE(resources, nullptr) << error;
    EXPECT_EQ(ReadAll(*resources, 500), "first");
    EXPECT_EQ(ReadAll(*resources, 0xFFFF), "last number");
    EXPECT_FALSE(resources->Has(7));
    EXPECT_FALSE(resources->Has(501));
    EXPECT_EQ(ReadAll(*resources, 501), "<resource 501 is missing>");
}

TEST(ContainerResources, AResourceIsOpenedOnlyWithinItsSizeAndWithItsChecksum) {
    TempDir folder;
    PackageFile file(folder / "package.exe");
    file.Add(500, "twelve bytes");
    const std::uint64_t damaged = file.Append("damaged data");
    // Both strings are 12 bytes, so the size matches and only the CRC check can catch the change.
    file.Record(501, 501, damaged, 12, ResourceCrc(0, "original data"));
    const std::uint64_t hole = file.End();
    file.LeaveHole(3u << 20);  // three pieces of zeros
    // The hole is 3,145,728 zero bytes, under the 4 MB limit passed below, with the CRC of that
    // many zeros.
    file.Record(502, 502, hole, 3u << 20, ResourceCrc(0, std::string(3u << 20, '\0')));
    std::string error;
    const std::unique_ptr<PackageResources> resources = OpenPackageResources(file.Finish(), error);
    ASSERT_NE(resources, nullptr) << error;
    EXPECT_EQ(ReadAll(*resources, 500, 12), "twelve bytes");
    // With a limit of 11 the 12-byte resource is refused by its size before its bytes are
    // returned.
    EXPECT_EQ(ReadAll(*resources, 500, 11), "<resource 500 of 12 bytes is larger than the 11 bytes allowed>");
    EXPECT_EQ(ReadAll(*resources, 501), "<damaged resource #501: its data fail the CRC check>");
    EXPECT_EQ(ReadAll(*resources, 502, 4u << 20), std::string(3u << 20, '\0'));

    // Bytes read where they are asked for, as a decoder seeks, and never past the resource.
    const std::unique_ptr<ByteSource> source = resources->Open(500, 12, error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->Size(), 12u);
    std::string piece(5, '\0');
    // Offset 7 plus 5 bytes ends exactly at byte 12, the end of "twelve bytes".
    ASSERT_TRUE(source->Read(7, piece.data(), 5));
    EXPECT_EQ(piece, "bytes");
    // Offset 8 plus 5 bytes would reach byte 13, one past the resource, so the read fails.
    EXPECT_FALSE(source->Read(8, piece.data(), 5));
    piece.resize(6);
    ASSERT_TRUE(source->Read(0, piece.data(), 6));
    EXPECT_EQ(piece, "twelve");
}

// Resources naming the same block (offset and size) are linked to the first number naming it,
// and each still passes or fails its own CRC.
TEST(ContainerResources, ResourcesOfOneBlockAreLinkedAndCheckedEachByItsOwnCrc) {
    TempDir folder;
    PackageFile file(folder / "package.exe");
    const std::string shared = "shared bytes";
    const std::uint64_t at = file.Append(shared);
    const std::uint32_t crc = ResourceCrc(0, shared);
    file.Record(502, 502, at, 12, crc);
    // Though 502 is recorded first, the block links to 500, the lowest number naming it.
    file.Record(500, 500, at, 12, crc);
    file.Record(501, 501, at, 6, ResourceCrc(0, "shared"));  // a shorter block at the same place
    file.Record(503, 503, at, 12, crc ^ 1);                  // the same block under a wrong CRC
    file.Add(504, "shared bytes");                           // the same bytes in another block
    std::string error;
    const std::unique_ptr<PackageResources> resources = OpenPackageResources(file.Finish(), error);
    ASSERT_NE(resources, nullptr) << error;
    // Same offset but size 6 keeps 501 apart. 503 links to 500 despite its wrong CRC. Equal bytes
    // at another offset keep 504 apart. The absent 600 maps to itself.
    const std::pair<std::uint16_t, std::uint16_t> links[] = {{500, 500}, {501, 501}, {502, 500}, {503, 500}, {504, 504}, {600, 600}};
    for (const auto& [id, first] : links) EXPECT_EQ(resources->SameBytesAs(id), first) << id;
    EXPECT_EQ(ReadAll(*resources, 502), shared);
    // 503 shares 500's block yet fails, because each resource is checked against its own CRC.
    EXPECT_EQ(ReadAll(*resources, 503), "<damaged resource #503: its data fail the CRC check>");
    EXPECT_EQ(ReadAll(*resources, 500), shared);
    EXPECT_EQ(ReadAll(*resources, 501), "shared");
}

TEST(ContainerResources, AFileWithoutATableHasNoResourcesAndADamagedTableIsAnError) {
    TempDir folder;
    std::string error;
    // The player program itself carries no table; it opens without error and has no resources.
    const std::unique_ptr<PackageResources> none = OpenPackageResources(KELVARA_PLAYER_PROGRAM, error);
    ASSERT_NE(none, nullptr) << error;
    EXPECT_FALSE(none->Has(500));

    PackageFile file(folder / "package.exe");
    file.Add(500, "photo");
    std::string bytes = ReadFile(file.Finish());
    bytes[bytes.size() - 1] ^= 0x01;  // the directory's CRC
    WriteFile(folder / "damaged.exe", bytes);
    EXPECT_EQ(OpenPackageResources(folder / "damaged.exe", error), nullptr);
    EXPECT_EQ(error, folder / "damaged.exe" + ": damaged resource table: its directory fails the CRC check");
    EXPECT_EQ(OpenPackageResources(folder / "missing.exe", error), nullptr);
    // The error names the file with the system's text for the failed open.
    EXPECT_EQ(error, "cannot open " + folder / "missing.exe" + ": No such file or directory");
}

}  // namespace
}  // namespace kelvara::test
