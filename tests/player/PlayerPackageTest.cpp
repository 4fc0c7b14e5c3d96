/*
 * Tests ReadPlayerPackage, which reads a package's resources into its mode and photo count:
 * resource 333 is the slide show marker, and photos are the resources numbered from 500 up.
 * Resources are held in memory, or made unreadable to check how errors are passed out.
 */
#include "player/PlayerPackage.h"

#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

struct PackageCase {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::string>> resources;
    PlayerMode mode;
    int photoCount;
};

TEST(PlayerPackage, ModeFromTheMarkerAndPhotosUpToTheFirstGap) {
    using namespace std::string_literals;
    // Only the marker slideshow, alone or with one trailing NUL, selects the slide show. Counting
    // stops at the first missing id, so 503 after a missing 502 is not counted, and an empty photo
    // still counts.
    const PackageCase cases[] = {
        {"empty", {}, PlayerMode::ScreenSaver, 0},
        {"slide show", {{333, "slideshow"}, {500, "a"}, {501, "b"}, {502, "c"}}, PlayerMode::SlideShow, 3},
        {"screen saver", {{500, "a"}, {501, "b"}}, PlayerMode::ScreenSaver, 2},
        {"marker with its C terminator", {{333, "slideshow\0"s}}, PlayerMode::SlideShow, 0},
        {"marker in other case", {{333, "SlideShow"}}, PlayerMode::ScreenSaver, 0},
        {"marker with more text", {{333, "slideshows"}}, PlayerMode::ScreenSaver, 0},
        {"empty marker", {{333, ""}}, PlayerMode::ScreenSaver, 0},
        {"gap after two", {{500, "a"}, {501, "b"}, {503, "d"}}, PlayerMode::ScreenSaver, 2},
        {"no first photo", {{501, "b"}, {502, "c"}}, PlayerMode::ScreenSaver, 0},
        {"photo of zero bytes counts", {{500, ""}}, PlayerMode::ScreenSaver, 1},
    };
    for (const PackageCase& item : cases) {
        MemoryPackageResources resources;
        for (const auto& [id, bytes] : item.resources) resources.Set(id, bytes);
        PlayerPackage package;
        std::string error;
        ASSERT_TRUE(ReadPlayerPackage(resources, package, error)) << item.name;
        EXPECT_EQ(package.mode, item.mode) << item.name;
        EXPECT_EQ(package.photoCount, item.photoCount) << item.name;
    }
}

TEST(PlayerPackage, PhotosUpToTheLastIdAreCounted) {
    MemoryPackageResources resources;
    // id is an int, so the loop ends after 0xFFFF without wrapping; ids 500 to 65535 make 65036
    // photos with no gap.
    for (int id = 500; id <= 0xFFFF; ++id) resources.Set(static_cast<std::uint16_t>(id), "x");
    PlayerPackage package;
    std::string error;
    ASSERT_TRUE(ReadPlayerPackage(resources, package, error));
    EXPECT_EQ(package.photoCount, 0xFFFF - 500 + 1);
}

TEST(PlayerPackage, AnUnreadableMarkerIsAnError) {
    UnreadableResources resources;
    PlayerPackage package;
    std::string error;
    EXPECT_FALSE(ReadPlayerPackage(resources, package, error));
    // The resources' own read error becomes the error text.
    EXPECT_EQ(error, "checksum mismatch");

    // A marker the size of a photo is no marker; it is not read.
    MemoryPackageResources padded;
    padded.Set(333, "slideshow" + std::string(5000, '\0'));
    // 5009 bytes is more than the 4096 allowed for the marker, so it is refused by its size.
    EXPECT_FALSE(ReadPlayerPackage(padded, package, error));
    EXPECT_EQ(error, "resource 333 of 5009 bytes is larger than the 4096 bytes allowed");
}

}  // namespace
}  // namespace kelvara::test
