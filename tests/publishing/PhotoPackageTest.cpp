/*
 * Exercises the photo-package builder end to end: listing a folder's candidate files, turning each
 * into a JPEG the player can show or a reason to leave it out, writing screen-saver, slide-show
 * and ZIP packages, and wording the messages that report them. Small helpers make pictures in
 * memory or on disk with Qt or the project's own RasterImage, and Build fills a PackageRequest
 * with a fixed date and the small test player so every package name is predictable. Failure,
 * full-disk and stop tests then compare the folder listing before and after, so a build that fails
 * must leave no package or temporary behind. The PackagePlayerTest cases run the real built player
 * under Qt's offscreen platform and skip themselves when the build carries none.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "imaging/RasterImage.h"
#include "publishing/PackagePlayer.h"
#include "publishing/PhotoPackage.h"
#include "publishing/container/ResourceContainer.h"
#include "tests/publishing/JpegTestPhotos.h"
#include "tests/publishing/PublishingTestSupport.h"
#include "tests/support/ScopedResource.h"

namespace kelvara {
namespace {

using test::PlayerLookup;
using test::ReadFile;
using test::SmallPlayer;
using test::TempDir;
using test::WriteFile;

// The date string every package name and message expectation below is built from; PackageDate must
// produce it from the time set up in the first test.
constexpr const char* kDate = "03-07-2006";

// ASSERT inside a void helper returns only from the helper: the failure is recorded, but the
// calling test goes on and then fails on whatever it reads from the missing file.
void SaveQImage(const QImage& image, const std::string& path, const char* format) {
    ASSERT_TRUE(image.save(QString::fromStdString(path), format)) << path;
}

// An RGB888 image filled with one colour, so any pixel of its JPEG should come back near that
// colour, within the loss the checks allow.
QImage Solid(QColor color, int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// Encodes at quality 90 into an in-memory buffer, so no temporary file is made; a failed save
// leaves the string empty.
std::string JpegBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes.toStdString();
}

// A JPEG with detail in every block, so a cut leaves part of the picture undecoded.
std::string DetailedJpeg(int width = 96, int height = 64) { return JpegBytes(test::DetailedPhoto(width, height)); }

// The files a folder of photos may hold that are no photos, or are photos only in part.
struct DamagedFiles {
    // The empty file, which the builder must report as "empty file" rather than as an unreadable
    // picture.
    std::string empty = "";
    std::string text = "a note saved under a photo's name";
    // Cut after 120 bytes: the cases below expect this to end before any picture data, giving the
    // "cut short or damaged before" reason.
    std::string cutBeforeThePicture = DetailedJpeg().substr(0, 120);
    // Cut at two thirds of the full size, inside the entropy-coded data, so the file still decodes
    // in part and counts as damaged but embedded.
    std::string cutInThePicture = DetailedJpeg().substr(0, DetailedJpeg().size() * 2 / 3);
};

// A colour-paletted GIF of our own encoder.
void SavePalettedGif(const std::string& path) {
    // Built with the project's own encoder rather than Qt, so the embedded JPEG path is tested
    // against a paletted GIF it writes itself.
    RasterImage image(ImageFormat::Gif);
    ASSERT_NE(image.Allocate(16, 16, 8, ImageFormat::Gif), nullptr);
    // Two colour triples; every pixel is then set to index 1, the second colour, whose green the
    // GIF check looks for.
    const std::uint8_t palette[] = {200, 30, 40, 10, 220, 30};
    image.SetPaletteFromTriples(palette, 2);
    image.FillPixelBytes(1);
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Gif)) << image.ErrorText();
}

// Always decodes as JPEG, whatever the bytes' real format, and returns a null image when they are
// not one; the tests use this to prove what the builder embedded is a readable JPEG.
QImage Decoded(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "JPG");
}

// The program defaults to SmallPlayer, a minimal executable carrier; tests that need the real
// player pass PlayerLookup with its bytes instead.
PackageOutcome Build(PackageKind kind, const std::string& folder, ProgramResources program = SmallPlayer()) {
    PackageRequest request;
    request.kind = kind;
    request.outputFolder = folder;
    request.date = kDate;
    request.program = std::move(program);
    return BuildPackage(request);
}

// Covers package naming, how a time becomes the date string, and which directory entries the
// scanner lists.
TEST(PhotoPackageTest, NamesDatesAndTheFilesTaken) {
    EXPECT_EQ(PackageBaseName(PackageKind::ScreenSaver, kDate), "saver_03-07-2006");
    EXPECT_EQ(PackageBaseName(PackageKind::SlideShow, kDate), "slideShow_03-07-2006");
    EXPECT_EQ(PackageBaseName(PackageKind::Zip, kDate), "images_03-07-2006");
    // struct tm counts years from 1900 and months from zero, so these fields give the date kDate
    // holds.
    std::tm march{};
    march.tm_year = 106;
    march.tm_mon = 2;
    march.tm_mday = 7;
    // Noon keeps the day the same if the round trip through local time is shifted by a few hours.
    march.tm_hour = 12;
    EXPECT_EQ(PackageDate(std::mktime(&march)), kDate);

    TempDir folder;
    // An upper-case extension is accepted, and so is a name with "jpg" only inside it, while
    // readme.txt is not; the directory named like a photo is made next and must not be listed
    // either.
    for (const char* name : {"a.jpg", "b.PNG", "notes_jpg.txt", "readme.txt", "d.jpeg"}) WriteFile(folder / name, "x");
    ::mkdir((folder / "sub.jpg").c_str(), 0755);
    StringList names;
    for (std::string path : PackageImageList(folder.Path())) {
        // rfind from position zero is a starts-with test: each listed path must be the folder path
        // followed by the file name.
        EXPECT_EQ(path.rfind(folder.Path(), 0), 0u);
        names.push_back(path.substr(path.rfind('/') + 1));
    }
    // Sorted before comparing, because the scanner's own order is not what this check is about.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (StringList{"a.jpg", "b.PNG", "d.jpeg", "notes_jpg.txt"}));
}

// Non-JPEG pictures are decoded and re-encoded to JPEG in memory; the checks cover a PNG, a
// paletted GIF, a grey indexed BMP, an unreadable PNG and a JPEG under a .txt name.
TEST(PhotoPackageTest, PhotosAreEncodedInMemoryPalettedOnesAsTrueColourGreyOnesStayGrey) {
    TempDir folder;
    SaveQImage(Solid(QColor(10, 120, 240)), folder / "b.png", "PNG");
    SavePalettedGif(folder / "c.gif");
    QImage grey(32, 32, QImage::Format_Indexed8);
    // A 256-entry grey ramp palette makes the indexed image grey, and filling with index 90 gives
    // one uniform grey level.
    for (int i = 0; i < 256; ++i) grey.setColor(i, qRgb(i, i, i));
    grey.fill(90);
    SaveQImage(grey, folder / "g.bmp", "BMP");
    WriteFile(folder / "broken.png", "not a picture");
    const std::string jpeg = JpegBytes(Solid(QColor(90, 90, 200)));
    WriteFile(folder / "notes_jpg.txt", jpeg);

    const PackagePhoto png = PreparePackagePhoto(folder / "b.png");
    ASSERT_EQ(png.action, PhotoAction::Embed);
    const QImage pngJpeg = Decoded(png.jpeg);
    ASSERT_FALSE(pngJpeg.isNull());
    // JPEG loss moves colours a little, so each channel is checked within a tolerance instead of
    // exactly.
    EXPECT_NEAR(QColor(pngJpeg.pixel(5, 5)).blue(), 240, 8);

    const PackagePhoto gif = PreparePackagePhoto(folder / "c.gif");
    ASSERT_EQ(gif.action, PhotoAction::Embed) << gif.reason;
    const QImage gifJpeg = Decoded(gif.jpeg);
    ASSERT_FALSE(gifJpeg.isNull());
    // A paletted source must come out as colour, not as the grey a lone palette index might
    // suggest.
    EXPECT_FALSE(gifJpeg.isGrayscale());
    EXPECT_NEAR(QColor(gifJpeg.pixel(8, 8)).green(), 220, 10);

    const PackagePhoto greyPhoto = PreparePackagePhoto(folder / "g.bmp");
    ASSERT_EQ(greyPhoto.action, PhotoAction::Embed);
    EXPECT_TRUE(Decoded(greyPhoto.jpeg).isGrayscale());

    // A skipped file carries a non-empty reason, which the closing messages print beside its name.
    EXPECT_EQ(PreparePackagePhoto(folder / "broken.png").action, PhotoAction::Skip);
    EXPECT_FALSE(PreparePackagePhoto(folder / "broken.png").reason.empty());
    // Any other listed name is a JPEG file, embedded as it is.
    EXPECT_EQ(PreparePackagePhoto(folder / "notes_jpg.txt").jpeg, jpeg);
    // Nothing but the photos themselves in the folder: no temporary JPEG files anywhere.
    EXPECT_EQ(test::FolderEntries(folder.Path()),
              (StringList{"b.png", "broken.png", "c.gif", "g.bmp", "notes_jpg.txt"}));
}

// The bytes decide what a file is: a picture under another format's name goes in, and what
// is left out is named with the true reason.
TEST(PhotoPackageTest, ContentDecidesWhatAFileIsAndWhatIsLeftOutIsNamedWithTheReason) {
    // Table-driven: each case writes bytes under a name and checks the action, damage flag, reason
    // prefix and whether the JPEG is the file's bytes unchanged.
    TempDir folder;
    const DamagedFiles files;
    const std::string png = folder / "cut.png";
    SaveQImage(Solid(QColor(10, 200, 10), 200, 150), png, "PNG");
    // The bytes of a real PNG, reused under a .jpg name, as a whole file and cut at two points.
    const std::string pngBytes = ReadFile(png);
    const std::string jpeg = DetailedJpeg();
    const struct {
        const char* name;
        std::string bytes;
        PhotoAction action;
        bool damaged;
        bool embeddedAsItIs;
        // Empty for embedded files; since any string starts with the empty string, the prefix
        // check then passes, and the following check requires the reason to really be empty.
        const char* reason;  // the start of the reason a file is left out with
    } cases[] = {
        {"whole.jpg", jpeg, PhotoAction::Embed, false, true, ""},
        {"jpeg-named.png", jpeg, PhotoAction::Embed, false, true, ""},
        {"png-named.jpg", pngBytes, PhotoAction::Embed, false, false, ""},
        {"whole.png", pngBytes, PhotoAction::Embed, false, false, ""},
        {"cut.jpg", files.cutInThePicture, PhotoAction::Embed, true, true, ""},
        {"empty.jpg", files.empty, PhotoAction::Skip, false, false, "empty file"},
        {"empty.gif", files.empty, PhotoAction::Skip, false, false, "empty file"},
        {"text.jpg", files.text, PhotoAction::Skip, false, false, "not a picture"},
        {"header-only.jpeg", files.cutBeforeThePicture, PhotoAction::Skip, false, false, "cut short or damaged before"},
        {"png-signature.gif", pngBytes.substr(0, 20), PhotoAction::Skip, false, false, "cut short or damaged before"},
        // The PNG decoder refuses a file cut in its data: its own words.
        {"cut.png", pngBytes.substr(0, pngBytes.size() - 40), PhotoAction::Skip, false, false, "cannot decode: "},
    };
    // Each case writes its own file; nothing is shared between cases but the folder.
    for (const auto& item : cases) {
        const std::string path = folder / item.name;
        WriteFile(path, item.bytes);
        const PackagePhoto photo = PreparePackagePhoto(path);
        EXPECT_EQ(photo.action, item.action) << item.name << ": " << photo.reason;
        EXPECT_EQ(photo.damaged, item.damaged) << item.name;
        // rfind from zero checks that the reason starts with the expected prefix, so
        // decoder-specific text after "cannot decode: " is allowed to vary.
        EXPECT_EQ(photo.reason.rfind(item.reason, 0), 0u) << item.name << ": " << photo.reason;
        EXPECT_EQ(photo.reason.empty(), item.action == PhotoAction::Embed) << item.name << ": " << photo.reason;
        if (item.action == PhotoAction::Skip) {
            EXPECT_TRUE(photo.jpeg.empty()) << item.name;
            continue;
        }
        // JPEG input, whole or cut, must be embedded byte for byte; PNG input must be re-encoded,
        // so its bytes differ.
        EXPECT_EQ(photo.jpeg == item.bytes, item.embeddedAsItIs) << item.name;
        const QImage shown = Decoded(photo.jpeg);
        ASSERT_FALSE(shown.isNull()) << item.name;
        // Only the PNG cases have a known colour to check; the detailed JPEG has no single colour.
        if (item.bytes == pngBytes) {
            EXPECT_NEAR(QColor(shown.pixel(5, 5)).green(), 200, 8) << item.name;
        }
    }
}

// Limits as small as the photos here: 61,440 pixels, and 46,080 bytes of coefficients for a
// picture in several scans (160 x 96 in 4:2:0; the same in 4:4:4 takes 92,160).
constexpr PlayerPhotoLimits kSmallPlayerLimits{kMaxPhotoBytes, 320 * 192, 46080};

// With limits small enough for 160 x 96 pictures, multi-scan JPEGs that would buffer too many
// coefficients must be rewritten losslessly into one scan, and pictures beyond the limits must be
// left out as too large to show.
TEST(PhotoPackageTest, APhotoThePlayerWouldRefuseForItsScansGoesInRewrittenInOneScanOthersAreLeftOut) {
    using test::JpegScans;
    using test::LibjpegPhoto;
    const QImage photo = test::DetailedPhoto(160, 96);
    // The extra argument gives the 4:4:4 variant the closing check names; under the small limits
    // its coefficients exceed the bound, so it must be rewritten.
    const std::string fullChroma = LibjpegPhoto(photo, JpegScans::Progressive, 1);
    // FF DA is the JPEG start-of-scan marker; rfind finds where the last scan begins.
    const std::size_t lastScan = fullChroma.rfind("\xFF\xDA");
    // The two PNGs are written to the folder beforehand, which is why their cases below carry
    // empty bytes.
    TempDir folder;
    SaveQImage(test::DetailedPhoto(400, 300), folder / "large.png", "PNG");
    SaveQImage(photo, folder / "small.png", "PNG");
    const struct {
        const char* name;
        std::string bytes;  // empty: the file is in the folder already
        PhotoAction action;
        bool rewritten, damaged, tooLargeToShow;
    } cases[] = {
        {"progressive.jpg", LibjpegPhoto(photo, JpegScans::Progressive), PhotoAction::Embed, false, false, false},
        {"progressive-444.jpg", fullChroma, PhotoAction::Embed, true, false, false},
        {"scan-per-component.jpg", LibjpegPhoto(photo, JpegScans::ComponentPerScan, 1), PhotoAction::Embed, true, false, false},
        {"cut-progressive.jpg", fullChroma.substr(0, lastScan + (fullChroma.size() - lastScan) / 2), PhotoAction::Embed,
         true, true, false},
        {"beyond-one-scan.jpg", LibjpegPhoto(test::DetailedPhoto(320, 192), JpegScans::ComponentPerScan, 4),
         PhotoAction::Skip, false, false, true},
        {"too-many-pixels.jpg", LibjpegPhoto(test::DetailedPhoto(400, 300), JpegScans::Baseline), PhotoAction::Skip,
         false, false, true},
        {"large.png", "", PhotoAction::Skip, false, false, true},
        {"small.png", "", PhotoAction::Embed, false, false, false},
    };
    // Every case is prepared with the small limits; only the closing check uses the default ones.
    for (const auto& item : cases) {
        const std::string path = folder / item.name;
        // Empty bytes mean the file was written before the loop, so it is not overwritten.
        if (!item.bytes.empty()) WriteFile(path, item.bytes);
        const PackagePhoto prepared = PreparePackagePhoto(path, kSmallPlayerLimits);
        EXPECT_EQ(prepared.action, item.action) << item.name << ": " << prepared.reason;
        EXPECT_EQ(prepared.damaged, item.damaged) << item.name;
        EXPECT_EQ(prepared.tooLargeToShow, item.tooLargeToShow) << item.name << ": " << prepared.reason;
        EXPECT_EQ(prepared.reason.empty(), item.action == PhotoAction::Embed) << item.name << ": " << prepared.reason;
        // Skipped files have nothing to check against the player.
        if (prepared.action != PhotoAction::Embed) continue;
        // What goes in is what the player shows.
        const PlayerPhotoCheck check = CheckPlayerPhoto(MemoryByteSource(prepared.jpeg), kSmallPlayerLimits);
        EXPECT_EQ(check.verdict, PlayerPhotoVerdict::Shown) << item.name << ": " << check.error;
        // Pre-written PNG cases have no source bytes to compare with.
        if (item.bytes.empty()) continue;
        EXPECT_EQ(prepared.jpeg != item.bytes, item.rewritten) << item.name;
        // Rewritten without loss: the coefficients, and so the pixels, are the file's own.
        if (item.rewritten && !item.damaged) {
            // Equal decoded images show the rewrite kept the coefficients; a damaged file is
            // excluded because its missing part may decode differently.
            EXPECT_EQ(Decoded(prepared.jpeg), Decoded(item.bytes)) << item.name;
        }
    }
    // Within the player's own limits the 4:4:4 photo goes in as it is.
    EXPECT_EQ(PreparePackagePhoto(folder / "progressive-444.jpg").jpeg, fullChroma);
}

// A screen saver is written as two identical executables, .scr and .exe, with photos stored as
// resources numbered from 500 in scan order and no slide-show marker at 333.
TEST(PhotoPackageTest, ScreenSaverFilesAreOneProgramWithThePhotosNumberedFrom500AndNoMarker) {
    TempDir folder;
    WriteFile(folder / "a.jpg", JpegBytes(Solid(QColor(20, 20, 180))));
    SaveQImage(Solid(QColor(200, 40, 40)), folder / "b.png", "PNG");
    // A GIF signature with nothing after it, which must be left out and named.
    WriteFile(folder / "broken.gif", "GIF89a but nothing more");

    const PackageOutcome outcome = Build(PackageKind::ScreenSaver, folder.Path());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string scr = folder / "saver_03-07-2006.scr";
    const std::string exe = folder / "saver_03-07-2006.exe";
    // The expected order of created files is the .scr before the .exe.
    EXPECT_EQ(outcome.created, (StringList{scr, exe}));
    EXPECT_EQ(outcome.photos, 2u);
    ASSERT_EQ(outcome.leftOut.size(), 1u);
    EXPECT_EQ(outcome.leftOut[0].path, folder / "broken.gif");
    EXPECT_FALSE(outcome.leftOut[0].reason.empty());
    EXPECT_TRUE(outcome.damaged.empty());

    // The two package files must be byte-for-byte the same program.
    EXPECT_EQ(ReadFile(scr), ReadFile(exe));
    // 0111 masks the execute bits for owner, group and others; all three must be set.
    EXPECT_EQ(test::PermissionBits(scr) & 0111, 0111);
    EXPECT_EQ(test::PermissionBits(exe) & 0111, 0111);
    // The scanner's order decides the numbers; the broken file takes none.
    const StringList listed = PackageImageList(folder.Path());
    // The first file the scanner lists that embeds must be resource 500, whatever its name; the
    // broken GIF, if listed first, takes no number.
    std::optional<std::string> jpegOfFirst;
    for (const std::string& path : listed) {
        const PackagePhoto photo = PreparePackagePhoto(path);
        if (photo.action == PhotoAction::Embed) {
            jpegOfFirst = photo.jpeg;
            break;
        }
    }
    ASSERT_TRUE(jpegOfFirst);
    EXPECT_EQ(test::PackageResource(scr, 500), jpegOfFirst);
    // Two photos give resources 500 and 501 and nothing at 502; 333 is the slide-show marker,
    // absent from a screen saver.
    EXPECT_TRUE(test::PackageResource(scr, 501));
    EXPECT_FALSE(test::PackageResource(scr, 502));
    EXPECT_FALSE(test::PackageResource(scr, 333));
    EXPECT_TRUE(test::RunsAndExitsZero(exe));
    // Only the package files were added to the folder.
    EXPECT_EQ(test::FolderEntries(folder.Path()),
              (StringList{"a.jpg", "b.png", "broken.gif", "saver_03-07-2006.exe", "saver_03-07-2006.scr"}));
}

// A slide show is one executable carrying the marker "slideshow" at resource 333 and a JPEG source
// stored unchanged at 500.
TEST(PhotoPackageTest, SlideShowHoldsTheNineByteMarkerAndTheFirstJpegUnchanged) {
    TempDir folder;
    const std::string photo = JpegBytes(Solid(QColor(200, 200, 20)));
    WriteFile(folder / "only.jpeg", photo);
    const PackageOutcome outcome = Build(PackageKind::SlideShow, folder.Path());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string exe = folder / "slideShow_03-07-2006.exe";
    EXPECT_EQ(outcome.created, StringList{exe});
    EXPECT_EQ(test::PackageResource(exe, 333), std::optional<std::string>("slideshow"));
    EXPECT_EQ(test::PackageResource(exe, 500), std::optional<std::string>(photo));
    EXPECT_TRUE(test::RunsAndExitsZero(exe));
}

// No photos is not a failure: the player is still written, only without resource 500.
TEST(PhotoPackageTest, AnEmptyFolderStillGivesThePlayer) {
    TempDir folder;
    const PackageOutcome outcome = Build(PackageKind::SlideShow, folder.Path());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.photos, 0u);
    EXPECT_FALSE(test::PackageResource(folder / "slideShow_03-07-2006.exe", 500));
}

// Each failure must return ok false and leave the folder, including an older package of the same
// name, exactly as it was.
TEST(PhotoPackageTest, FailuresAreReportedAndLeaveEarlierPackagesAsTheyWere) {
    TempDir folder;
    WriteFile(folder / "a.jpg", "photo");
    const std::string exe = folder / "slideShow_03-07-2006.exe";
    // Stands for an earlier package with the name this build would write; its content must survive
    // every failing build below.
    WriteFile(exe, "yesterday's package");

    // No player in the program.
    PackageOutcome outcome = Build(PackageKind::SlideShow, folder.Path(), PlayerLookup({}));
    EXPECT_FALSE(outcome.ok);
    // A provider that finds nothing for any id, so no player program can be obtained.
    outcome = Build(PackageKind::SlideShow, folder.Path(), [](const ResourceId&, const ResourceId&) {
        return std::optional<std::string>();
    });
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.empty());
    // A player whose resource table is damaged.
    std::string damaged = ReadFile(test::kSmallProgram);
    {
        TempDir scratch;
        const std::string program = test::CopyOfSmallProgram(scratch);
        // Embedding a resource first gives the copy a resource table to damage.
        ASSERT_TRUE(EmbedResourceString(program, 7, "some resource"));
        damaged = ReadFile(program);
        // XOR with a non-zero value always changes this byte near the end of the file.
        damaged[damaged.size() - 60] ^= 0x5A;
    }
    outcome = Build(PackageKind::SlideShow, folder.Path(), PlayerLookup(damaged));
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.empty());
    // An output folder that does not exist.
    outcome = Build(PackageKind::ScreenSaver, folder / "missing");
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.created.empty());

    // After all four failures the old package is intact and no other file has appeared.
    EXPECT_EQ(ReadFile(exe), "yesterday's package");
    EXPECT_EQ(test::FolderEntries(folder.Path()), (StringList{"a.jpg", "slideShow_03-07-2006.exe"}));
}

// The ZIP package in an output folder on a full disk names the archive, not a photo.
TEST(PhotoPackageTest, AZipOnAFullDiskNamesTheArchive) {
    // FullFolder prepares a folder on a filled device, running the lambda to place a photo first;
    // where no such device can be set up, the test is skipped with its reason.
    const test::FullFolder full([](const std::string& folder) { WriteFile(folder + "/Elephants.jpg", "photo"); });
    if (!full.Available()) GTEST_SKIP() << full.Why();
    const PackageOutcome outcome = Build(PackageKind::Zip, full.Path());
    EXPECT_FALSE(outcome.ok);
    // The message must name the archive path and the system error, not the photo being stored when
    // space ran out.
    EXPECT_EQ(PackageNotCreatedMessage(PackageKind::Zip, outcome),
              "The ZIP file could not be created:\nerror in writing the archive " + full.Path() +
                  "/images_03-07-2006.zip: No space left on device");
    // Only the photo and the filler remain, so the partial archive was removed.
    EXPECT_EQ(test::FolderEntries(full.Path()), (StringList{"Elephants.jpg", test::FullFolder::kFiller}));
}

// A slide show that does not fit names the package it was making, never the hidden temporary
// it was built in, and leaves no temporary behind.
TEST(PhotoPackageTest, ASlideShowOnAFullDiskNamesThePackageNotItsTemporary) {
    // Expects the error to name the final .exe path even though the write that fails is to a
    // temporary copy beside it.
    const std::string photo = DetailedJpeg();
    const test::FullFolder full([&](const std::string& folder) { WriteFile(folder + "/a.jpg", photo); });
    if (!full.Available()) GTEST_SKIP() << full.Why();
    // Room for the player's temporary, none for the copy the photos are added to.
    const std::string filler = full / test::FullFolder::kFiller;
    const auto fillerSize = static_cast<std::int64_t>(std::filesystem::file_size(filler));
    const auto room = static_cast<std::int64_t>(ReadFile(test::kSmallProgram).size() + 8192);
    // Must hold, or the truncated size would be negative.
    ASSERT_GT(fillerSize, room);
    // If the filler is 1,000,000 bytes and the program 50,000, the filler becomes 941,808 bytes,
    // freeing 58,192.
    ASSERT_EQ(::truncate(filler.c_str(), fillerSize - room), 0);

    const PackageOutcome outcome = Build(PackageKind::SlideShow, full.Path());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "cannot write beside " + full.Path() + "/slideShow_03-07-2006.exe: No space left on device");
    EXPECT_EQ(test::FolderEntries(full.Path()), (StringList{"a.jpg", test::FullFolder::kFiller}));
}

// The archive's entries as Python's zipfile reads them: name and bytes in hex, by name.
std::string ZipListing(const TempDir& scratch, const std::string& archive) {
    // testzip returns None only when every entry's CRC checks, the assert makes the script exit
    // non-zero otherwise, and sorted names make the listing independent of archive order.
    WriteFile(scratch / "check.py",
              "import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "assert z.testzip() is None\n"
              "for n in sorted(z.namelist()): print(n, z.read(n).hex())\n");
    int status = 0;
    const std::string listing = test::RunCommand(
        "/usr/bin/python3 " + test::ShellQuoted(scratch / "check.py") + " " + test::ShellQuoted(archive), status);
    EXPECT_EQ(status, 0);
    return listing;
}

// Lower-case hex, which matches Python's bytes.hex() in the listing.
std::string Hex(const std::string& bytes) { return QByteArray::fromStdString(bytes).toHex().toStdString(); }

// A folder of what an output folder may really hold: a PNG named .jpg, a JPEG named .png, an
// empty file and a JPEG cut in its picture. The archive stores all of them byte for byte, the
// slide show every picture that decodes, and each names only the files that need a word.
TEST(PhotoPackageTest, PackagesOfMisnamedEmptyAndCutFilesKeepEveryPictureAndNameTheRest) {
    // scratch holds files that must not be in the package folder: the PNG source here and the
    // Python script later.
    TempDir folder;
    TempDir scratch;
    const DamagedFiles files;
    const std::string jpeg = JpegBytes(Solid(QColor(200, 20, 20)));
    SaveQImage(Solid(QColor(20, 20, 200)), scratch / "blue.png", "PNG");
    const std::string png = ReadFile(scratch / "blue.png");
    const struct {
        const char* name;
        std::string bytes;
    } photos[] = {{"a-cut.jpg", files.cutInThePicture}, {"b-empty.jpg", files.empty},
                  {"c-jpeg.png", jpeg}, {"d-png.jpg", png}};
    for (const auto& photo : photos) WriteFile(folder / photo.name, photo.bytes);

    // The archive keeps all four files, the empty one included, byte for byte.
    const PackageOutcome zip = Build(PackageKind::Zip, folder.Path());
    ASSERT_TRUE(zip.ok) << zip.error;
    EXPECT_EQ(zip.photos, 4u);
    std::string expected;
    for (const auto& photo : photos) expected += std::string(photo.name) + " " + Hex(photo.bytes) + "\n";
    EXPECT_EQ(ZipListing(scratch, zip.created[0]), expected);
    // Only the empty file is named in the archive message; the cut JPEG, whose picture partly
    // decodes, is not.
    std::string message = PackageCreatedMessage(PackageKind::Zip, folder.Path(), kDate, zip);
    EXPECT_NE(message.find("The archive holds 4 files.\n\n"
                           "Stored as they are, though no picture was found in them:\nb-empty.jpg: empty file\n\n"
                           "Would you like"),
              std::string::npos)
        << message;

    // The slide show drops the empty file and keeps three pictures; the cut JPEG is listed as
    // damaged.
    const PackageOutcome show = Build(PackageKind::SlideShow, folder.Path());
    ASSERT_TRUE(show.ok) << show.error;
    EXPECT_EQ(show.photos, 3u);
    const std::string program = show.created[0];
    // In the folder's order: the cut JPEG and the JPEG named .png as they are, the PNG as JPEG.
    EXPECT_EQ(test::PackageResource(program, 500), std::optional<std::string>(files.cutInThePicture));
    EXPECT_EQ(test::PackageResource(program, 501), std::optional<std::string>(jpeg));
    const std::optional<std::string> converted = test::PackageResource(program, 502);
    ASSERT_TRUE(converted);
    EXPECT_NEAR(QColor(Decoded(*converted).pixel(4, 4)).blue(), 200, 8);
    EXPECT_FALSE(test::PackageResource(program, 503));
    message = PackageCreatedMessage(PackageKind::SlideShow, folder.Path(), kDate, show);
    EXPECT_NE(message.find("The slide show holds 3 photos.\n\n"
                           "Left out, no picture could be read:\nb-empty.jpg: empty file\n\n"
                           "Damaged, shown as far as it could be read:\na-cut.jpg\n\nWould you like"),
              std::string::npos)
        << message;
}

// A stop at any point leaves the folder as it was: no package, no temporary file, and an
// earlier package of the same name untouched.
TEST(PhotoPackageTest, AStoppedBuildLeavesNoPackageAndNoTemporaryFile) {
    // Stops a build before any file, after the first and after all three, for each kind, and
    // checks no package, temporary or change is left.
    TempDir folder;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteFile(folder / name, JpegBytes(Solid(QColor(90, 90, 90))));
    const std::string earlier = folder / "slideShow_03-07-2006.exe";
    WriteFile(earlier, "yesterday's package");
    const StringList before = test::FolderEntries(folder.Path());
    for (PackageKind kind : {PackageKind::Zip, PackageKind::ScreenSaver, PackageKind::SlideShow}) {
        for (std::size_t stopAfter : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(PackageBaseName(kind, kDate) + " stopped after " + std::to_string(stopAfter) + " files");
            std::stop_source stop;
            // A stop requested before the build starts must give zero examined files.
            if (stopAfter == 0) stop.request_stop();
            PackageRequest request;
            request.kind = kind;
            request.outputFolder = folder.Path();
            request.date = kDate;
            request.program = SmallPlayer();
            request.stop = stop.get_token();
            // index counts from zero, so with stopAfter 1 the stop is requested when index 0
            // reports, after one file; with stopAfter 3 it comes after the last file, before
            // anything is written.
            request.progress = [&](std::size_t index, std::size_t) {
                if (index + 1 == stopAfter) stop.request_stop();
            };
            const PackageOutcome outcome = BuildPackage(request);
            EXPECT_FALSE(outcome.ok);
            EXPECT_TRUE(outcome.stopped);
            EXPECT_TRUE(outcome.created.empty());
            // All three files are listed even when the build stops before examining any.
            EXPECT_EQ(outcome.listed, 3u);
            EXPECT_EQ(outcome.examined, stopAfter);
            // The listing equals the one taken before, so no package and no temporary file
            // remains.
            EXPECT_EQ(test::FolderEntries(folder.Path()), before);
            const std::string message = PackageNotCreatedMessage(kind, outcome);
            EXPECT_NE(message.find(" was stopped after " + std::to_string(stopAfter) +
                                   " of its 3 files.\n\nIt was not created: nothing was written to the output directory."),
                      std::string::npos)
                << message;
        }
    }
    // The earlier package of the same name survives all nine stopped builds.
    EXPECT_EQ(ReadFile(earlier), "yesterday's package");
}

// The count in parentheses is the total minus the index, from 10 at index 0 to 1 at index 9; the
// dot expectations fix the first, second, ninth and last captions.
TEST(PhotoPackageTest, CaptionCountsDownWithDotsThatStartAgainAfterEveryEighthPhoto) {
    PackageCaption caption;
    StringList seen;
    for (std::size_t i = 0; i < 10; ++i) seen.push_back(caption.Next(i, 10));
    EXPECT_EQ(seen.front(), "Package Photos (10) .");
    EXPECT_EQ(seen[1], "Package Photos (9) .");
    EXPECT_EQ(seen[8], "Package Photos (2) ........");
    EXPECT_EQ(seen.back(), "Package Photos (1) .");
}

// Builds an outcome by hand, with created paths under /o, so the message wording is tested without
// building packages.
PackageOutcome Made(PackageKind kind, std::size_t photos, StringList leftOut = {}, StringList damaged = {},
                    StringList tooLarge = {}) {
    PackageOutcome outcome;
    outcome.ok = true;
    const std::string base = PackageBaseName(kind, kDate);
    if (kind == PackageKind::ScreenSaver) outcome.created = {"/o/" + base + ".scr", "/o/" + base + ".exe"};
    if (kind == PackageKind::SlideShow) outcome.created = {"/o/" + base + ".exe"};
    if (kind == PackageKind::Zip) outcome.created = {"/o/" + base + ".zip"};
    outcome.photos = photos;
    // A player package leaves out what the archive stores.
    for (const std::string& path : leftOut) {
        (kind == PackageKind::Zip ? outcome.storedWithoutPicture : outcome.leftOut).push_back({path, "not a picture"});
    }
    // The third field is set for these entries, which the message lists under "too large for the
    // player to show" without a reason.
    for (const std::string& path : tooLarge) outcome.leftOut.push_back({path, "too many pixels", true});
    outcome.damaged = std::move(damaged);
    return outcome;
}

TEST(PhotoPackageTest, ClosingMessagesCountTheFilesAndPhotosAndNameWhatWasLeftOut) {
    // 23 files, more than the 20 the archive message names, so the last three become "and 3 more".
    StringList many;
    for (int i = 1; i <= 23; ++i) many.push_back("/o/p" + std::to_string(i) + ".jpg");
    const struct {
        const char* name;
        PackageKind kind;
        PackageOutcome outcome;
        std::string message;
    } cases[] = {
        {"screen saver", PackageKind::ScreenSaver, Made(PackageKind::ScreenSaver, 2),
         "2 files have been created in the output directory (/o)\n\n"
         "  1) The screen-saver file \"saver_03-07-2006.scr\"\n"
         "  2) The self-installing screen-saver file \"saver_03-07-2006.exe\"\n\n"
         "Both are programs for this Linux system: start the second one to install the screen saver.\n\n"
         "The screen saver holds 2 photos.\n\nWould you like to open this directory?"},
        {"slide show with one left out and one damaged", PackageKind::SlideShow,
         Made(PackageKind::SlideShow, 1, {"/o/note\r\n.jpg"}, {"/o/cut.jpg"}),
         "1 file has been created in the output directory (/o)\n\n"
         "  1) The slide-show file \"slideShow_03-07-2006.exe\"\n\n"
         "It is a program for this Linux system: start it to show the photos.\n\n"
         "The slide show holds 1 photo.\n\n"
         "Left out, no picture could be read:\nnote\\r\\n.jpg: not a picture\n\n"
         "Damaged, shown as far as it could be read:\ncut.jpg\n\n"
         "Would you like to open this directory?"},
        {"screen saver with photos too large to show", PackageKind::ScreenSaver,
         Made(PackageKind::ScreenSaver, 1, {"/o/empty.jpg"}, {}, {"/o/huge.jpg", "/o/wide.png"}),
         "2 files have been created in the output directory (/o)\n\n"
         "  1) The screen-saver file \"saver_03-07-2006.scr\"\n"
         "  2) The self-installing screen-saver file \"saver_03-07-2006.exe\"\n\n"
         "Both are programs for this Linux system: start the second one to install the screen saver.\n\n"
         "The screen saver holds 1 photo.\n\n"
         "Left out, no picture could be read:\nempty.jpg: not a picture\n\n"
         "Left out, too large for the player to show:\nhuge.jpg\nwide.png\n\n"
         "Would you like to open this directory?"},
        {"archive of files without a picture", PackageKind::Zip, Made(PackageKind::Zip, 23, many),
         "The file \"images_03-07-2006\" is in the output directory /o\n\n"
         "The archive holds 23 files.\n\n"
         "Stored as they are, though no picture was found in them:\np1.jpg: not a picture\np2.jpg: not a picture\n"
         "p3.jpg: not a picture\np4.jpg: not a picture\np5.jpg: not a picture\np6.jpg: not a picture\n"
         "p7.jpg: not a picture\np8.jpg: not a picture\np9.jpg: not a picture\np10.jpg: not a picture\n"
         "p11.jpg: not a picture\np12.jpg: not a picture\np13.jpg: not a picture\np14.jpg: not a picture\n"
         "p15.jpg: not a picture\np16.jpg: not a picture\np17.jpg: not a picture\np18.jpg: not a picture\n"
         "p19.jpg: not a picture\np20.jpg: not a picture\nand 3 more\n\n"
         "Would you like to open this directory?"},
        {"archive of nothing", PackageKind::Zip, Made(PackageKind::Zip, 0),
         "The file \"images_03-07-2006\" is in the output directory /o\n\n"
         "The archive holds no files.\n\nWould you like to open this directory?"},
    };
    // Each message must match exactly; the expectations show that names lose their folder, and
    // that a carriage return and newline in a name are printed as escapes.
    for (const auto& item : cases) {
        EXPECT_EQ(PackageCreatedMessage(item.kind, "/o", kDate, item.outcome), item.message) << item.name;
    }
}

// The real player, when the build carries one: it reads what the builder wrote.
TEST(PackagePlayerTest, TheBuiltPlayerShowsThePackage) {
    // The player is optional in a build, so these tests skip rather than fail without it.
    if (PackagePlayerBytes().empty()) GTEST_SKIP() << "this build has no player";
    // What was registered under the player's id comes back after the test.
    const test::ScopedResource kept(kPackagePlayerId, kPackagePlayerId, ResourceProvider{});
    ASSERT_TRUE(RegisterPackagePlayer());
    TempDir folder;
    TempDir shots;
    SaveQImage(Solid(QColor(30, 160, 60), 400, 300), folder / "a.png", "PNG");
    SaveQImage(Solid(QColor(200, 30, 30), 400, 300), folder / "b.png", "PNG");
    // The same folder is packaged both ways; the player's --info output reports the mode and how
    // many photos it found.
    for (PackageKind kind : {PackageKind::SlideShow, PackageKind::ScreenSaver}) {
        const PackageOutcome outcome = Build(kind, folder.Path(), PlayerLookup(std::string(PackagePlayerBytes())));
        ASSERT_TRUE(outcome.ok) << outcome.error;
        const std::string program = outcome.created[0];
        int status = 0;
        // The offscreen platform lets the player run without a display.
        const std::string info = test::RunCommand("QT_QPA_PLATFORM=offscreen " + test::ShellQuoted(program) + " --info", status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(info, kind == PackageKind::SlideShow ? "mode slideshow images 2\n" : "mode screensaver images 2\n");

        const std::string shot = shots / "shot.png";
        test::RunCommand("QT_QPA_PLATFORM=offscreen " + test::ShellQuoted(program) + " --screenshot " +
                             test::ShellQuoted(shot), status);
        ASSERT_EQ(status, 0);
        const QImage frame(QString::fromStdString(shot));
        ASSERT_FALSE(frame.isNull());
        // The centre of the screenshot must match the centre of the first stored photo within 6
        // per channel.
        const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        const QImage firstPhoto = Decoded(*test::PackageResource(program, 500));
        const QColor expected = firstPhoto.pixelColor(firstPhoto.width() / 2, firstPhoto.height() / 2);
        EXPECT_NEAR(middle.red(), expected.red(), 6);
        EXPECT_NEAR(middle.green(), expected.green(), 6);
        EXPECT_NEAR(middle.blue(), expected.blue(), 6);
    }
}

// The package of a folder holding an empty and a cut JPEG, a file cut before its picture and
// pictures under another format's name: the player counts every picture that decodes.
TEST(PackagePlayerTest, APackageLeavesOutWhatHoldsNoPictureAndThePlayerCountsTheRest) {
    // Seven files: a whole JPEG, an empty one, one cut in its picture, one cut before it, a PNG, a
    // PNG named .jpg and a JPEG named .png.
    if (PackagePlayerBytes().empty()) GTEST_SKIP() << "this build has no player";
    TempDir folder;
    const DamagedFiles files;
    WriteFile(folder / "a.jpg", JpegBytes(Solid(QColor(30, 160, 60))));
    WriteFile(folder / "b.jpg", files.empty);
    WriteFile(folder / "c.jpg", files.cutInThePicture);
    WriteFile(folder / "d.jpg", files.cutBeforeThePicture);
    SaveQImage(Solid(QColor(200, 30, 30)), folder / "e.png", "PNG");
    SaveQImage(Solid(QColor(20, 30, 200)), folder / "f.jpg", "PNG");
    WriteFile(folder / "g.png", JpegBytes(Solid(QColor(220, 220, 30))));
    const PackageOutcome outcome = Build(PackageKind::SlideShow, folder.Path(), PlayerLookup(std::string(PackagePlayerBytes())));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // Five decode: a, c, e, f and g; b and d are left out in folder order.
    EXPECT_EQ(outcome.photos, 5u);
    ASSERT_EQ(outcome.leftOut.size(), 2u);
    EXPECT_EQ(outcome.leftOut[0].path, folder / "b.jpg");
    EXPECT_EQ(outcome.leftOut[1].path, folder / "d.jpg");
    EXPECT_EQ(outcome.damaged, StringList{folder / "c.jpg"});
    const std::string message = PackageCreatedMessage(PackageKind::SlideShow, folder.Path(), kDate, outcome);
    EXPECT_NE(message.find("holds 5 photos.\n\nLeft out, no picture could be read:\nb.jpg: empty file\n"
                           "d.jpg: cut short or damaged before its picture begins\n\n"
                           "Damaged, shown as far as it could be read:\nc.jpg\n\n"), std::string::npos) << message;

    int status = 0;
    const std::string info =
        test::RunCommand("QT_QPA_PLATFORM=offscreen " + test::ShellQuoted(outcome.created[0]) + " --info", status);
    EXPECT_EQ(status, 0);
    // The player counts the damaged JPEG too, matching the five photos in the outcome.
    EXPECT_EQ(info, "mode slideshow images 5\n");
}

// A progressive photo above the player's bound for pictures in several scans (4000 x 3000 in
// 4:4:4 buffers 72 MB, the player allows 64): the player would refuse it as it is, so it
// goes in rewritten in one scan, and the player counts it and shows it. The archive keeps the
// file as it is: it is the user's copy of the output folder, not the player's.
TEST(PackagePlayerTest, AProgressivePhotoAboveThePlayersBoundIsShownAndArchivedAsItIs) {
    if (PackagePlayerBytes().empty()) GTEST_SKIP() << "this build has no player";
    TempDir folder;
    TempDir shots;
    // QuarteredPhoto has distinct quarters, so the screenshot can be checked at points away from
    // their boundaries.
    const QImage photo = test::QuarteredPhoto(4000, 3000);
    const std::string original = test::LibjpegPhoto(photo, test::JpegScans::Progressive, 1);
    // Under the player's default limits the original is refused for its buffered coefficients,
    // which makes the rewrite necessary.
    ASSERT_EQ(CheckPlayerPhoto(MemoryByteSource(original)).verdict, PlayerPhotoVerdict::TooManyBufferedCoefficients);
    WriteFile(folder / "pier.jpg", original);

    const PackageOutcome outcome = Build(PackageKind::SlideShow, folder.Path(), PlayerLookup(std::string(PackagePlayerBytes())));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.photos, 1u);
    EXPECT_TRUE(outcome.leftOut.empty());
    const std::string program = outcome.created[0];
    const std::optional<std::string> stored = test::PackageResource(program, 500);
    ASSERT_TRUE(stored);
    EXPECT_EQ(CheckPlayerPhoto(MemoryByteSource(*stored)).verdict, PlayerPhotoVerdict::Shown);
    // Decoding both to the same image shows the rewrite into one scan lost nothing.
    EXPECT_EQ(Decoded(*stored), Decoded(original));

    int status = 0;
    const std::string info = test::RunCommand("QT_QPA_PLATFORM=offscreen " + test::ShellQuoted(program) + " --info", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(info, "mode slideshow images 1\n");
    const std::string shot = shots / "shot.png";
    // The player's error output goes to a file, so the check below can see it reported nothing as
    // left out.
    test::RunCommand("QT_QPA_PLATFORM=offscreen " + test::ShellQuoted(program) + " --screenshot " + test::ShellQuoted(shot) +
                         " 2>" + test::ShellQuoted(shots / "errors"), status);
    EXPECT_EQ(status, 0);
    const std::string errors = ReadFile(shots / "errors");
    EXPECT_EQ(errors.find("left out"), std::string::npos) << errors;
    const QImage frame(QString::fromStdString(shot));
    // A 4000 x 3000 photo shown in an 800 x 600 frame is scaled by 1/5, so frame point (300, 100)
    // shows photo point (1500, 500).
    ASSERT_EQ(frame.size(), QSize(800, 600));
    // A point inside each quarter, away from the diagonal; the frame shows the photo at 1/5.
    for (const QPoint point : {QPoint(300, 100), QPoint(700, 150), QPoint(100, 450), QPoint(500, 500)}) {
        const QColor shown = frame.pixelColor(point), expected = photo.pixelColor(point * 5);
        EXPECT_NEAR(shown.red(), expected.red(), 6) << point.x() << "," << point.y();
        EXPECT_NEAR(shown.green(), expected.green(), 6) << point.x() << "," << point.y();
        EXPECT_NEAR(shown.blue(), expected.blue(), 6) << point.x() << "," << point.y();
    }

    // The archive, unlike the player package, must store the original progressive bytes unchanged.
    const PackageOutcome zip = Build(PackageKind::Zip, folder.Path());
    ASSERT_TRUE(zip.ok) << zip.error;
    // Writes the entry's raw bytes to stdout, so the command output can be compared byte for byte
    // with the original.
    WriteFile(shots / "entry.py", "import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('pier.jpg'))\n");
    const std::string archived = test::RunCommand(
        "/usr/bin/python3 " + test::ShellQuoted(shots / "entry.py") + " " + test::ShellQuoted(zip.created[0]), status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(archived == original) << "the archive holds " << archived.size() << " bytes for " << original.size();
}

}  // namespace
}  // namespace kelvara
