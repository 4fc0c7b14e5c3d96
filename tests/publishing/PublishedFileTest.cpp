#include "publishing/PublishedFile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/OddPictures.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using test::TempDir;
using test::WriteFile;

constexpr const char* kHeaderUnread = "cut short or damaged before its picture begins";

// A note someone saved under a photo's name, beginning with a picture format's signature.
std::string NoteStartingWith(const std::string& signature) {
    return signature + " is how this note begins; it goes on for a while as notes do, and holds no picture.\n";
}

// What is published is decided by the header step of the decoder the file's bytes name: a
// text under any picture's name is no picture, whatever its first bytes say, and neither is
// a PNG whose header says 0 x 0. Each is left out and named with the reason; a picture of
// each format is taken.
TEST(PublishedFileTest, AFileIsPublishedOnlyWhenItsDecoderReadsItsHeader) {
    TempDir folder;
    RasterImage colour;
    test::MakePhotoLikePicture(colour, 24, 16);
    RasterImage grey;
    test::MakePhotoLikePicture(grey, 24, 16, 8);
    struct Case {
        const char* name;
        std::string bytes;
        const char* websiteReason;  // null: taken
        const char* packageReason;
    };
    const char* tiffRefused = "a TIFF file, which web browsers do not show";
    const Case cases[] = {
        {"notes.jpg", NoteStartingWith("BM"), kHeaderUnread, kHeaderUnread},
        {"notes.jpeg", NoteStartingWith("\xFF\xD8\xFF\xE0"), kHeaderUnread, kHeaderUnread},
        {"notes.png", NoteStartingWith("\x89PNG\r\n\x1A\n"), kHeaderUnread, kHeaderUnread},
        {"notes.gif", NoteStartingWith("GIF89a"), kHeaderUnread, kHeaderUnread},
        {"notes.bmp", NoteStartingWith("BM"), kHeaderUnread, kHeaderUnread},
        {"notes.tif", NoteStartingWith(std::string("II*\0", 4)), tiffRefused, kHeaderUnread},
        {"no size.png", test::PngStart(0, 0, 8, 2, 0), kHeaderUnread, kHeaderUnread},
        {"photo.jpg", test::EncodeJpeg(colour, test::JpegScans::Interleaved), nullptr, nullptr},
        {"photo.png", test::EncodeWithCodec(colour, ImageFormat::Png), nullptr, nullptr},
        {"photo.gif", test::EncodeGif(grey), nullptr, nullptr},
        {"photo.bmp", test::EncodeWithCodec(colour, ImageFormat::Bmp), nullptr, nullptr},
        // Browsers and the player know a BMP by its file header.
        {"bare.bmp", test::WithoutFileHeader(test::EncodeWithCodec(colour, ImageFormat::Bmp)), "not a picture",
         "not a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        WriteFile(path, c.bytes);
        for (const PublishedUse use : {PublishedUse::Website, PublishedUse::Package}) {
            const char* reason = use == PublishedUse::Website ? c.websiteReason : c.packageReason;
            const PublishedFileCheck check = CheckPublishedFile(path, use);
            EXPECT_EQ(check.taken, reason == nullptr);
            EXPECT_EQ(check.reason, reason == nullptr ? "" : reason);
        }
    }
}

}  // namespace
}  // namespace kelvara
