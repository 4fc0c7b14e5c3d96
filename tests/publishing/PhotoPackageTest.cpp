#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <optional>

#include "imaging/RasterImage.h"
#include "platform/ui/FakeServices.h"
#include "publishing/PackageDialog.h"
#include "publishing/PackagePlayer.h"
#include "publishing/PhotoPackage.h"
#include "publishing/container/ResourceContainer.h"
#include "tests/publishing/PublishingTestSupport.h"

namespace kelvara {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr const char* kDate = "03-07-2006";

ProgramResources PlayerLookup(std::string player) {
    return [player](const ResourceId& type, const ResourceId& name) -> std::optional<std::string> {
        if (type == ResourceId(kPackagePlayerId) && name == ResourceId(kPackagePlayerId)) return player;
        return std::nullopt;
    };
}

// A stand-in player: any ELF program carries the resources the same way.
ProgramResources SmallPlayer() { return PlayerLookup(ReadFile(test::kSmallProgram)); }

void SaveQImage(const QImage& image, const std::string& path, const char* format) {
    ASSERT_TRUE(image.save(QString::fromStdString(path), format)) << path;
}

QImage Solid(QColor color, int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// A colour-paletted GIF of our own encoder.
void SavePalettedGif(const std::string& path) {
    RasterImage image(ImageFormat::Gif);
    ASSERT_NE(image.Allocate(16, 16, 8, ImageFormat::Gif), nullptr);
    const std::uint8_t palette[] = {200, 30, 40, 10, 220, 30};
    image.SetPaletteFromTriples(palette, 2);
    image.FillPixelBytes(1);
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Gif)) << image.ErrorText();
}

std::optional<std::string> Resource(const std::string& path, int id) {
    ResourceFileReader reader;
    std::string error;
    if (!reader.Open(path, error)) return std::nullopt;
    const ResourceEntry* entry = reader.Find(id, id, 1033);
    std::string bytes;
    if (entry == nullptr || !reader.Read(*entry, bytes, error)) return std::nullopt;
    return bytes;
}

QImage Decoded(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "JPG");
}

PackageOutcome Build(PackageKind kind, const std::string& folder, ProgramResources program = SmallPlayer()) {
    PackageRequest request;
    request.kind = kind;
    request.outputFolder = folder;
    request.date = kDate;
    request.program = std::move(program);
    return BuildPackage(request);
}

TEST(PhotoPackageTest, NamesDatesAndTheFilesTaken) {
    EXPECT_EQ(PackageBaseName(PackageKind::ScreenSaver, kDate), "saver_03-07-2006");
    EXPECT_EQ(PackageBaseName(PackageKind::SlideShow, kDate), "slideShow_03-07-2006");
    EXPECT_EQ(PackageBaseName(PackageKind::Zip, kDate), "images_03-07-2006");
    std::tm march{};
    march.tm_year = 106;
    march.tm_mon = 2;
    march.tm_mday = 7;
    march.tm_hour = 12;
    EXPECT_EQ(PackageDate(std::mktime(&march)), kDate);

    TempDir folder;
    for (const char* name : {"a.jpg", "b.PNG", "notes_jpg.txt", "readme.txt", "d.jpeg"}) WriteFile(folder / name, "x");
    ::mkdir((folder / "sub.jpg").c_str(), 0755);
    StringList names;
    for (std::string path : PackageImageList(folder.Path())) {
        EXPECT_EQ(path.rfind(folder.Path(), 0), 0u);
        names.push_back(path.substr(path.rfind('/') + 1));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (StringList{"a.jpg", "b.PNG", "d.jpeg", "notes_jpg.txt"}));
}

TEST(PhotoPackageTest, PhotosAreEncodedInMemoryPalettedOnesAsTrueColourGreyOnesStayGrey) {
    TempDir folder;
    SaveQImage(Solid(QColor(10, 120, 240)), folder / "b.png", "PNG");
    SavePalettedGif(folder / "c.gif");
    QImage grey(32, 32, QImage::Format_Indexed8);
    for (int i = 0; i < 256; ++i) grey.setColor(i, qRgb(i, i, i));
    grey.fill(90);
    SaveQImage(grey, folder / "g.bmp", "BMP");
    WriteFile(folder / "broken.png", "not a picture");
    WriteFile(folder / "notes_jpg.txt", "kept as it is");

    const PackagePhoto png = PreparePackagePhoto(folder / "b.png");
    ASSERT_EQ(png.action, PhotoAction::Embed);
    const QImage pngJpeg = Decoded(png.jpeg);
    ASSERT_FALSE(pngJpeg.isNull());
    EXPECT_NEAR(QColor(pngJpeg.pixel(5, 5)).blue(), 240, 8);

    const PackagePhoto gif = PreparePackagePhoto(folder / "c.gif");
    ASSERT_EQ(gif.action, PhotoAction::Embed) << gif.reason;
    const QImage gifJpeg = Decoded(gif.jpeg);
    ASSERT_FALSE(gifJpeg.isNull());
    EXPECT_FALSE(gifJpeg.isGrayscale());
    EXPECT_NEAR(QColor(gifJpeg.pixel(8, 8)).green(), 220, 10);

    const PackagePhoto greyPhoto = PreparePackagePhoto(folder / "g.bmp");
    ASSERT_EQ(greyPhoto.action, PhotoAction::Embed);
    EXPECT_TRUE(Decoded(greyPhoto.jpeg).isGrayscale());

    EXPECT_EQ(PreparePackagePhoto(folder / "broken.png").action, PhotoAction::Skip);
    EXPECT_FALSE(PreparePackagePhoto(folder / "broken.png").reason.empty());
    EXPECT_EQ(PreparePackagePhoto(folder / "notes_jpg.txt").jpeg, "kept as it is");
    // Nothing but the photos themselves in the folder: no temporary JPEG files anywhere.
    EXPECT_EQ(test::FolderEntries(folder.Path()),
              (StringList{"b.png", "broken.png", "c.gif", "g.bmp", "notes_jpg.txt"}));
}

TEST(PhotoPackageTest, ScreenSaverFilesAreOneProgramWithThePhotosNumberedFrom500AndNoMarker) {
    TempDir folder;
    const std::string first = "\xFF\xD8 first photo bytes";
    WriteFile(folder / "a.jpg", first);
    SaveQImage(Solid(QColor(200, 40, 40)), folder / "b.png", "PNG");
    WriteFile(folder / "broken.gif", "GIF89a but nothing more");

    const PackageOutcome outcome = Build(PackageKind::ScreenSaver, folder.Path());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string scr = folder / "saver_03-07-2006.scr";
    const std::string exe = folder / "saver_03-07-2006.exe";
    EXPECT_EQ(outcome.created, (StringList{scr, exe}));
    EXPECT_EQ(outcome.photos, 2u);
    ASSERT_EQ(outcome.skipped.size(), 1u);
    EXPECT_NE(outcome.skipped[0].find("broken.gif"), std::string::npos);

    EXPECT_EQ(ReadFile(scr), ReadFile(exe));
    EXPECT_EQ(test::PermissionBits(scr) & 0111, 0111);
    EXPECT_EQ(test::PermissionBits(exe) & 0111, 0111);
    // The scanner's order decides the numbers; the broken file takes none.
    const StringList listed = PackageImageList(folder.Path());
    std::optional<std::string> jpegOfFirst;
    for (const std::string& path : listed) {
        const PackagePhoto photo = PreparePackagePhoto(path);
        if (photo.action == PhotoAction::Embed) {
            jpegOfFirst = photo.jpeg;
            break;
        }
    }
    ASSERT_TRUE(jpegOfFirst);
    EXPECT_EQ(Resource(scr, 500), jpegOfFirst);
    EXPECT_TRUE(Resource(scr, 501));
    EXPECT_FALSE(Resource(scr, 502));
    EXPECT_FALSE(Resource(scr, 333));
    EXPECT_TRUE(test::RunsAndExitsZero(exe));
    // Only the package files were added to the folder.
    EXPECT_EQ(test::FolderEntries(folder.Path()),
              (StringList{"a.jpg", "b.png", "broken.gif", "saver_03-07-2006.exe", "saver_03-07-2006.scr"}));
}

TEST(PhotoPackageTest, SlideShowHoldsTheNineByteMarkerAndTheFirstJpegUnchanged) {
    TempDir folder;
    const std::string photo = "\xFF\xD8\xFF\xE0 a JPEG as it is";
    WriteFile(folder / "only.jpeg", photo);
    const PackageOutcome outcome = Build(PackageKind::SlideShow, folder.Path());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string exe = folder / "slideShow_03-07-2006.exe";
    EXPECT_EQ(outcome.created, StringList{exe});
    EXPECT_EQ(Resource(exe, 333), std::optional<std::string>("slideshow"));
    EXPECT_EQ(Resource(exe, 500), std::optional<std::string>(photo));
    EXPECT_TRUE(test::RunsAndExitsZero(exe));
}

TEST(PhotoPackageTest, AnEmptyFolderStillGivesThePlayer) {
    TempDir folder;
    const PackageOutcome outcome = Build(PackageKind::SlideShow, folder.Path());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.photos, 0u);
    EXPECT_FALSE(Resource(folder / "slideShow_03-07-2006.exe", 500));
}

TEST(PhotoPackageTest, FailuresAreReportedAndLeaveEarlierPackagesAsTheyWere) {
    TempDir folder;
    WriteFile(folder / "a.jpg", "photo");
    const std::string exe = folder / "slideShow_03-07-2006.exe";
    WriteFile(exe, "yesterday's package");

    // No player in the program.
    PackageOutcome outcome = Build(PackageKind::SlideShow, folder.Path(), PlayerLookup({}));
    EXPECT_FALSE(outcome.ok);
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
        ASSERT_TRUE(EmbedResourceString(program, 7, "some resource"));
        damaged = ReadFile(program);
        damaged[damaged.size() - 60] ^= 0x5A;
    }
    outcome = Build(PackageKind::SlideShow, folder.Path(), PlayerLookup(damaged));
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.empty());
    // An output folder that does not exist.
    outcome = Build(PackageKind::ScreenSaver, folder / "missing");
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.created.empty());

    EXPECT_EQ(ReadFile(exe), "yesterday's package");
    EXPECT_EQ(test::FolderEntries(folder.Path()), (StringList{"a.jpg", "slideShow_03-07-2006.exe"}));
}

TEST(PhotoPackageTest, ZipPackageReadsBackWithPythonsZipfile) {
    TempDir folder;
    WriteFile(folder / "a.jpg", "first photo");
    WriteFile(folder / "b.png", std::string("second\0photo", 12));
    WriteFile(folder / "skip.txt", "not a photo");
    const PackageOutcome outcome = Build(PackageKind::Zip, folder.Path());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string zip = folder / "images_03-07-2006.zip";
    EXPECT_EQ(outcome.created, StringList{zip});

    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for n in sorted(z.namelist()): print(n, z.read(n).hex())\n";
    WriteFile(folder / "check.py", script);
    int status = 0;
    const std::string listing =
        test::RunCommand("/usr/bin/python3 " + test::ShellQuoted(folder / "check.py") + " " + test::ShellQuoted(zip), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing, "a.jpg " + QByteArray("first photo").toHex().toStdString() + "\nb.png " +
                           QByteArray("second\0photo", 12).toHex().toStdString() + "\n");
}

TEST(PhotoPackageTest, CaptionCountsDownWithDotsThatStartAgainAfterEveryEighthPhoto) {
    PackageCaption caption;
    StringList seen;
    for (std::size_t i = 0; i < 10; ++i) seen.push_back(caption.Next(i, 10));
    EXPECT_EQ(seen.front(), "Package Photos (10) .");
    EXPECT_EQ(seen[1], "Package Photos (9) .");
    EXPECT_EQ(seen[8], "Package Photos (2) ........");
    EXPECT_EQ(seen.back(), "Package Photos (1) .");
}

TEST(PhotoPackageTest, ClosingMessagesNameTheFilesAndWhatWasLeftOut) {
    const std::string saver = PackageCreatedMessage(PackageKind::ScreenSaver, "/o", kDate);
    EXPECT_EQ(saver.rfind("2 files have been created in the output directory (/o)\n\n"
                          "  1) The screen-saver file \"saver_03-07-2006.scr\"\n"
                          "  2) The self-installing screen-saver file \"saver_03-07-2006.exe\"\n\n", 0), 0u);
    EXPECT_NE(saver.find("Linux"), std::string::npos);
    EXPECT_EQ(PackageCreatedMessage(PackageKind::Zip, "/o", kDate),
              "The file \"images_03-07-2006\" is in the output directory /o\n\nWould you like to open this directory?");
    const std::string left = PackageCreatedMessage(PackageKind::SlideShow, "/o", kDate, {"/o/c.gif: cannot decode"});
    EXPECT_NE(left.find("1 file was left out:\n  /o/c.gif: cannot decode\n"), std::string::npos);
}

TEST(PackageDialogTest, ButtonsBuildThePackageAndReportFailures) {
    TempDir folder;
    WriteFile(folder / "a.jpg", "photo");
    FakeServices fakes;
    PackageDialog dialog;
    dialog.outputFolder = folder.Path();
    dialog.date = kDate;
    dialog.program = SmallPlayer();
    fakes.messageBoxes.answers.push_back(IDNO);
    dialog.OnCreateSlideShow();
    EXPECT_EQ(dialog.windowTitle(), "Package Photos");
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(fakes.messageBoxes.shown[0].text.rfind("1 file has been created", 0), 0u);
    EXPECT_TRUE(Resource(folder / "slideShow_03-07-2006.exe", 500));

    dialog.program = PlayerLookup({});
    dialog.OnCreateScreenSaver();
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 2u);
    EXPECT_EQ(fakes.messageBoxes.shown[1].text.rfind("The screen saver could not be created", 0), 0u);
    EXPECT_FALSE(test::FileExists(folder / "saver_03-07-2006.scr"));
}

// The real player, when the build carries one: it reads what the builder wrote.
TEST(PackagePlayerTest, TheBuiltPlayerShowsThePackage) {
    if (PackagePlayerBytes().empty()) GTEST_SKIP() << "this build has no player";
    ASSERT_TRUE(RegisterPackagePlayer());
    TempDir folder;
    TempDir shots;
    SaveQImage(Solid(QColor(30, 160, 60), 400, 300), folder / "a.png", "PNG");
    SaveQImage(Solid(QColor(200, 30, 30), 400, 300), folder / "b.png", "PNG");
    for (PackageKind kind : {PackageKind::SlideShow, PackageKind::ScreenSaver}) {
        const PackageOutcome outcome = Build(kind, folder.Path(), PlayerLookup(std::string(PackagePlayerBytes())));
        ASSERT_TRUE(outcome.ok) << outcome.error;
        const std::string program = outcome.created[0];
        int status = 0;
        const std::string info = test::RunCommand("QT_QPA_PLATFORM=offscreen " + test::ShellQuoted(program) + " --info", status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(info, kind == PackageKind::SlideShow ? "mode slideshow images 2\n" : "mode screensaver images 2\n");

        const std::string shot = shots / "shot.png";
        test::RunCommand("QT_QPA_PLATFORM=offscreen " + test::ShellQuoted(program) + " --screenshot " +
                             test::ShellQuoted(shot), status);
        ASSERT_EQ(status, 0);
        const QImage frame(QString::fromStdString(shot));
        ASSERT_FALSE(frame.isNull());
        const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        const QImage firstPhoto = Decoded(*Resource(program, 500));
        const QColor expected = firstPhoto.pixelColor(firstPhoto.width() / 2, firstPhoto.height() / 2);
        EXPECT_NEAR(middle.red(), expected.red(), 6);
        EXPECT_NEAR(middle.green(), expected.green(), 6);
        EXPECT_NEAR(middle.blue(), expected.blue(), 6);
    }
}

}  // namespace
}  // namespace kelvara
