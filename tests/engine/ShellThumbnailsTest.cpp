/*
 * Checks the shell thumbnail helpers against small pictures written into a fresh temporary folder
 * for each test. FindShellThumbnail looks a file up by folder and name, decodes it and shrinks it
 * into a square box, and SaveShellThumbnail writes such a bitmap out as a BMP file.
 * MakeFileThumbnail reads a known path in a given format without the name checks. Every picture
 * comes from WriteHalves, so one colour test per side shows that scaling kept the left and right
 * halves where they were.
 */
#include "engine/ShellThumbnails.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/RasterImage.h"
#include "tests/support/TestSupport.h"
#include "utilities/FolderScanner.h"
#include "utilities/TextFiles.h"

namespace kelvara {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The two colours are far apart in every channel, so Near cannot take one for the other even with
// its tolerance.
constexpr COLORREF kRed = MakeColorRef(220, 30, 30);
constexpr COLORREF kBlue = MakeColorRef(20, 40, 230);

// Left half red, right half blue: a thumbnail must keep the halves where they were.
void WriteHalves(const std::string& path, ImageFormat format, int width, int height) {
    // The image is built as a BMP and only encoded in the requested format when saved. For an odd
    // width such as 1001, width / 2 is 500, so columns 0 to 499 are red.
    RasterImage image(width, height, 24, ImageFormat::Bmp);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.SetColorRefAt(x, y, x < width / 2 ? kRed : kBlue);
    }
    ASSERT_TRUE(image.SaveFile(path.c_str(), format)) << path;
}

// Lists only the files directly in the folder, so the save tests can see whether a leftover
// temporary file exists.
StringList FilesIn(std::string folder) {
    FolderScanner scanner;
    scanner.SetRoot(folder, false);
    return scanner.FileNames();
}

// Compares each channel separately and allows 24 either way, because a pixel that is off by a
// little still belongs to the right half.
bool Near(QRgb pixel, COLORREF colour) {
    const int tolerance = 24;  // JPEG and smoothing at the seam
    return std::abs(qRed(pixel) - RedOf(colour)) <= tolerance && std::abs(qGreen(pixel) - GreenOf(colour)) <= tolerance &&
           std::abs(qBlue(pixel) - BlueOf(colour)) <= tolerance;
}

// Each case fits width and height into a size x size box with the aspect ratio kept. For example,
// 1001 x 667 into 160 scales by 160 / 1001, which gives 160 x 106.6, and the expected height of
// 107 rounds that up. Pictures already inside the box, such as 50 x 40 into 100, keep their size.
TEST(ShellThumbnailsTest, FitsInsideTheSizeKeepingAspectAndNeverEnlarges) {
    struct Case {
        const char* name;
        ImageFormat format;
        int width, height;
        int size;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"wide.jpg", ImageFormat::Jpeg, 400, 300, 100, 100, 75},
        {"tall.jpg", ImageFormat::Jpeg, 300, 400, 100, 75, 100},
        {"large.jpg", ImageFormat::Jpeg, 1600, 1200, 100, 100, 75},  // decoded at 1/8
        {"odd.jpg", ImageFormat::Jpeg, 1001, 667, 160, 160, 107},    // decoded at 1/4
        {"small.jpg", ImageFormat::Jpeg, 50, 40, 100, 50, 40},
        {"strip.bmp", ImageFormat::Bmp, 1000, 10, 100, 100, 1},
        {"wide.bmp", ImageFormat::Bmp, 90, 60, 30, 30, 20},
        {"page.tiff", ImageFormat::Tiff, 64, 64, 16, 16, 16},
        {"flat.png", ImageFormat::Png, 60, 30, 20, 20, 10},
    };
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHalves(folder / c.name, c.format, c.width, c.height);
        // The colour checks sample the middle row at the first and the last column, so they test
        // the two outer edges and stay clear of the blended seam.
        const BitmapHandle bitmap = FindShellThumbnail(folder.Path(), c.name, SIZE{c.size, c.size}, 16);
        ASSERT_FALSE(bitmap.IsNull());
        EXPECT_EQ(bitmap.Width(), c.expectedWidth);
        EXPECT_EQ(bitmap.Height(), c.expectedHeight);
        EXPECT_EQ(bitmap.Image().format(), kScreenFormat);
        EXPECT_TRUE(Near(bitmap.Image().pixel(0, bitmap.Height() / 2), kRed));
        EXPECT_TRUE(Near(bitmap.Image().pixel(bitmap.Width() - 1, bitmap.Height() / 2), kBlue));
    }
}

TEST(ShellThumbnailsTest, FindsTheFileByItsNameIgnoringCaseOnlyWhenTheExactNameIsMissing) {
    TempDir folder;
    WriteHalves(folder / "photo.jpg", ImageFormat::Jpeg, 40, 20);
    // Only "photo.jpg" exists, so this lookup succeeds only through the case-insensitive fallback.
    EXPECT_FALSE(FindShellThumbnail(folder.Path(), "PHOTO.JPG", SIZE{10, 10}, 16).IsNull());
    // A trailing separator on the folder still finds the file.
    EXPECT_FALSE(FindShellThumbnail(folder.Path() + "/", "Photo.jpg", SIZE{10, 10}, 16).IsNull());

    // Two names differing in case: the first listed that yields a picture is used.
    WriteFile(folder / "A.jpg", "not a picture");
    // "a.jpg" itself does not exist, so both "A.jpg" and "a.JPG" are candidates. The undecodable
    // one is passed over and the real picture, 30 x 30 fitted into 10, gives width 10.
    WriteHalves(folder / "a.JPG", ImageFormat::Jpeg, 30, 30);
    const BitmapHandle bitmap = FindShellThumbnail(folder.Path(), "a.jpg", SIZE{10, 10}, 16);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(bitmap.Width(), 10);
    // The exact name decides when it exists, even if another spelling would decode.
    EXPECT_TRUE(FindShellThumbnail(folder.Path(), "A.jpg", SIZE{10, 10}, 16).IsNull());
}

// Each case must return a null bitmap. The cases are a name starting with '.' (even with other
// case), a missing file, a text file, a truncated JPEG, a truncated PNG, a folder whose name looks
// like a picture, a name that reaches into a subfolder, an empty name, a zero box and a missing
// folder.
TEST(ShellThumbnailsTest, NoThumbnailWhereThereIsNone) {
    TempDir folder;
    WriteHalves(folder / ".hidden.jpg", ImageFormat::Jpeg, 20, 20);
    WriteHalves(folder / "shown.jpg", ImageFormat::Jpeg, 20, 20);
    WriteFile(folder / "notes.txt", "text");
    WriteFile(folder / "broken.jpg", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x10\x00\x10\x00", 11));
    WriteFile(folder / "cut.png", "\x89PNG");
    ASSERT_TRUE(CreateFolder(folder / "folder.jpg"));
    // The picture inside the folder is valid, so the subfolder case fails because of the separator
    // in the name, not because of bad data.
    WriteHalves(folder / "folder.jpg/inner.jpg", ImageFormat::Jpeg, 20, 20);

    const struct {
        std::string folder;
        std::string name;
        int size;
    } cases[] = {
        {folder.Path(), ".hidden.jpg", 10},
        {folder.Path(), ".HIDDEN.jpg", 10},
        {folder.Path(), "missing.jpg", 10},
        {folder.Path(), "notes.txt", 10},
        {folder.Path(), "broken.jpg", 10},
        {folder.Path(), "cut.png", 10},
        {folder.Path(), "folder.jpg", 10},
        {folder.Path(), "folder.jpg/inner.jpg", 10},
        {folder.Path(), "", 10},
        {folder.Path(), "shown.jpg", 0},
        {folder / "missing", "shown.jpg", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " | " + c.name);
        EXPECT_TRUE(FindShellThumbnail(c.folder, c.name, SIZE{c.size, c.size}, 16).IsNull());
    }
}

// The file is recognised by its content, not by its extension. 40 x 20 fitted into 20 gives 20 x
// 10.
TEST(ShellThumbnailsTest, BmpDataUnderATiffNameStillGivesAThumbnail) {
    TempDir folder;
    WriteHalves(folder / "scan.tif", ImageFormat::Bmp, 40, 20);
    const BitmapHandle bitmap = FindShellThumbnail(folder.Path(), "scan.tif", SIZE{20, 20}, 16);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(bitmap.Height(), 10);
}

TEST(ShellThumbnailsTest, SaveWritesABitmapFileAndNothingForANullBitmap) {
    TempDir folder;
    // A null bitmap is refused before anything is written.
    EXPECT_FALSE(SaveShellThumbnail(BitmapHandle(), folder / "none.bmp"));
    EXPECT_FALSE(FileExists(folder / "none.bmp"));

    WriteHalves(folder / "p.jpg", ImageFormat::Jpeg, 64, 32);
    // 64 x 32 fitted into 16 gives the 16 x 8 that the file must decode back to.
    const BitmapHandle bitmap = FindShellThumbnail(folder.Path(), "p.jpg", SIZE{16, 16}, 16);
    ASSERT_TRUE(SaveShellThumbnail(bitmap, folder / "p.bmp"));
    EXPECT_FALSE(bitmap.IsNull());  // the caller keeps it
    const std::string bytes = ReadFile(folder / "p.bmp");
    // The BMP file header and info header together take 54 bytes, and "BM" is the BMP file
    // signature.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    RasterImage written;
    ASSERT_TRUE(written.LoadFile((folder / "p.bmp").c_str(), ImageFormat::Bmp));
    EXPECT_EQ(written.Width(), 16);
    EXPECT_EQ(written.Height(), 8);

    // Written beside its place and renamed there: an older thumbnail is replaced whole and no
    // temporary file stays behind.
    WriteFile(folder / "old.bmp", "an older thumbnail");
    ASSERT_TRUE(SaveShellThumbnail(bitmap, folder / "old.bmp"));
    EXPECT_EQ(ReadFile(folder / "old.bmp"), bytes);
    // The expected list holds only the three real files, which proves that the temporary file from
    // the replacing write is gone.
    EXPECT_EQ(FilesIn(folder.Path()), (StringList{"old.bmp", "p.bmp", "p.jpg"}));

    // A folder that cannot take the file: no file, no exception.
    EXPECT_FALSE(SaveShellThumbnail(bitmap, folder / "missing/p.bmp"));
    // A file that cannot be renamed into place (a folder holds the name) leaves nothing.
    ASSERT_TRUE(CreateFolder(folder / "taken.bmp"));
    // This write must fail because a folder holds the name. The folder is not among the expected
    // files, so the check covers only stray temporary files.
    EXPECT_FALSE(SaveShellThumbnail(bitmap, folder / "taken.bmp"));
    EXPECT_EQ(FilesIn(folder.Path()), (StringList{"old.bmp", "p.bmp", "p.jpg"}));
}

// The batch run makes thumbnails of the files it has just written, under any name: one that
// begins with '.', and a TIFF name over BMP data (how TIFF inputs are written).
TEST(ShellThumbnailsTest, MakeFileThumbnailReadsTheGivenFormatWhateverTheName) {
    // Named with a leading '.', so the lookup by folder and name refuses it, while
    // MakeFileThumbnail at the same path accepts it.
    TempDir folder;
    WriteHalves(folder / ".beach.tif", ImageFormat::Bmp, 64, 32);
    EXPECT_TRUE(FindShellThumbnail(folder.Path(), ".beach.tif", SIZE{16, 16}, 16).IsNull());  // hidden
    const BitmapHandle bitmap = MakeFileThumbnail(folder / ".beach.tif", ImageFormat::Bmp, SIZE{16, 16});
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(bitmap.Width(), 16);
    EXPECT_EQ(bitmap.Height(), 8);
    // Pixels 1 and 14 of the 16 columns sit well inside each half, away from the smoothed seam.
    EXPECT_TRUE(Near(bitmap.Image().pixel(1, 4), kRed));
    EXPECT_TRUE(Near(bitmap.Image().pixel(14, 4), kBlue));
    EXPECT_TRUE(MakeFileThumbnail(folder / "missing.tif", ImageFormat::Bmp, SIZE{16, 16}).IsNull());
}

}  // namespace
}  // namespace kelvara
