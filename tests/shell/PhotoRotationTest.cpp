/*
 * Exercises rotating photos a quarter turn: the file on disk is turned and written back, then the
 * thumbnail shown for it is redrawn from that file or, failing that, turned in place. Every test
 * drives this path through one helper, which runs a PhotoFileTurner over the selected items and
 * collects what could not be turned. The tests then check the files, the shown thumbnails and the
 * message text built from the collected entries. Further cases cover every save format, damaged,
 * animated and unwritable files, and thumbnails that a batch run left in a separate folder and
 * that must turn along with their photo.
 */
#include "shell/PhotoRotation.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/BatchWorker.h"
#include "platform/Text.h"
#include "shell/ThumbnailDecode.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/JpegTurnSupport.h"
#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

// This is the height of the shown thumbnails: a 64 x 32 photo is shown 100 wide at this height,
// and 25 wide once turned to 32 x 64.
constexpr int kThumbHeight = 50;

// Each item's file and then its thumbnail, as the worker and the view do them step by step.
std::vector<UnturnedPhoto> TurnPhotoItems(const std::vector<PhotoItem*>& items, TurnDirection direction,
                                          int thumbHeight, const std::string& thumbnailFolder = {}) {
    std::vector<UnturnedPhoto> unturned;
    // One turner serves the whole selection and is given the folder where a run's thumbnails lie;
    // an empty folder finds no thumbnails to turn.
    PhotoFileTurner turner(direction, thumbnailFolder);
    for (PhotoItem* item : items) {
        const PhotoToTurn photo = PhotoToTurnOf(*item);
        // Turn records in unturned why a photo could not be turned, and when it returns false the
        // item's thumbnail is left as it was.
        if (!turner.Turn(photo, unturned)) continue;
        // The file is turned before the thumbnail is redrawn, so the redraw reads the turned
        // picture. A null result makes TurnItemThumbnail turn the shown thumbnail instead.
        const std::unique_ptr<RasterImage> redrawn = RedrawThumbnail(photo, thumbHeight);
        TurnItemThumbnail(*item, direction, thumbHeight, redrawn.get());
    }
    return unturned;
}

// Corner colours of the picture as seen (y = 0 is the bottom row): top left, top right,
// bottom right, bottom left.
const RGBQUAD kTopLeft = Rgb(255, 0, 0);
const RGBQUAD kTopRight = Rgb(0, 255, 0);
const RGBQUAD kBottomRight = Rgb(0, 0, 255);
const RGBQUAD kBottomLeft = Rgb(255, 255, 0);

// A 24-bit picture in four blocks of the corner colours, large enough for JPEG to keep them.
void FillQuarters(RasterImage& image) {
    // With y = 0 at the bottom, rows at or above height / 2 form the top half, so for 64 x 32 the
    // top right block is x 32..63 and y 16..31.
    const int width = image.Width();
    const int height = image.Height();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool top = y >= height / 2;
            image.SetColorAt(x, y, top ? (right ? kTopRight : kTopLeft) : (right ? kBottomRight : kBottomLeft));
        }
    }
}

// Each colour channel is compared on its own, and the reserved byte is not compared.
bool Near(RGBQUAD a, RGBQUAD b, int tolerance) {
    return std::abs(a.rgbRed - b.rgbRed) <= tolerance && std::abs(a.rgbGreen - b.rgbGreen) <= tolerance &&
           std::abs(a.rgbBlue - b.rgbBlue) <= tolerance;
}

std::unique_ptr<PhotoItem> LoadItem(const std::string& path, ImageFormat format) {
    std::unique_ptr<PhotoItem> item = LoadPhotoItem(path, format, kThumbHeight);
    // A failed load yields null and fails here, and a loaded item must already have its thumbnail
    // scaled to kThumbHeight.
    EXPECT_TRUE(item && item->Height() == kThumbHeight) << path;
    return item;
}

struct FormatCase {
    const char* name;
    ImageFormat format;
    // A value of 8 makes the test reduce the picture to 8 bits before saving, as it does for the
    // GIF and TIFF cases.
    int bpp;
    int tolerance;  // JPEG re-encodes with loss
};

void ExpectPicture(const std::string& path, const FormatCase& c, const RasterImage& expected) {
    RasterImage actual(path.c_str(), c.format);
    // Lossless formats must give back the exact picture. JPEG must match only at its four corner
    // pixels within the tolerance, and these corners assume the 64 x 32 picture.
    if (c.tolerance == 0) {
        EXPECT_TRUE(SamePicture(expected, actual));
        return;
    }
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    for (const POINT corner : {POINT{0, 0}, POINT{63, 0}, POINT{0, 31}, POINT{63, 31}}) {
        EXPECT_TRUE(Near(actual.ColorAt(corner.x, corner.y), expected.ColorAt(corner.x, corner.y), c.tolerance));
    }
}

class PhotoRotationFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PhotoRotationFormatTest, TurnsFileAndThumbnail) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / c.name;
    RasterImage picture(64, 32, 24, ImageFormat::Bmp);
    FillQuarters(picture);
    if (c.bpp == 8) {
        ASSERT_TRUE(picture.ReduceDepth(8, false, nullptr));
    }
    ASSERT_TRUE(picture.SaveFile(path.c_str(), c.format)) << picture.ErrorText();
    std::unique_ptr<PhotoItem> item = LoadItem(path, c.format);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Width(), 100);
    // This copy is kept for comparison after a turn and its reverse, when the thumbnail redrawn
    // from the file must match it exactly.
    const RasterImage firstThumbnail(item->thumbnail, true, false, false);

    // An empty list means nothing was left unturned.
    ASSERT_TRUE(TurnPhotoItems({item.get()}, TurnDirection::Left, kThumbHeight).empty());
    RasterImage left(path.c_str(), c.format);
    ASSERT_EQ(left.Width(), 32);
    ASSERT_EQ(left.Height(), 64);
    // A left turn: the top right corner comes to the top left, and so on round.
    EXPECT_TRUE(Near(left.ColorAt(0, 63), kTopRight, c.tolerance)) << Describe(left.ColorAt(0, 63));
    EXPECT_TRUE(Near(left.ColorAt(31, 63), kBottomRight, c.tolerance));
    EXPECT_TRUE(Near(left.ColorAt(31, 0), kBottomLeft, c.tolerance));
    EXPECT_TRUE(Near(left.ColorAt(0, 0), kTopLeft, c.tolerance));
    EXPECT_EQ(item->Width(), 25);
    EXPECT_EQ(item->Height(), kThumbHeight);
    // The shown thumbnail is now 25 x 50, and its top left pixel (0, 49) must also take the
    // original top right colour.
    EXPECT_TRUE(Near(item->thumbnail.ColorAt(0, kThumbHeight - 1), kTopRight, c.tolerance));

    // Turned back, then four right turns: for a lossless format the very picture it began with.
    const auto turnRight = [&] { return TurnPhotoItems({item.get()}, TurnDirection::Right, kThumbHeight).empty(); };
    // Each call turns the item a quarter to the right: the first undoes the left turn, and four
    // more bring the picture round again.
    ASSERT_TRUE(turnRight());
    ExpectPicture(path, c, picture);
    // Drawn again from the file, the thumbnail is the one first shown, not a copy of a copy.
    EXPECT_TRUE(SamePicture(firstThumbnail, item->thumbnail));
    ASSERT_TRUE(turnRight());
    RasterImage right(path.c_str(), c.format);
    ASSERT_EQ(right.Width(), 32);
    // A right turn brings the bottom left block to the top left, the reverse of the left turn
    // above.
    EXPECT_TRUE(Near(right.ColorAt(0, 63), kBottomLeft, c.tolerance));
    EXPECT_TRUE(Near(right.ColorAt(31, 63), kTopLeft, c.tolerance));
    EXPECT_TRUE(Near(right.ColorAt(31, 0), kTopRight, c.tolerance));
    EXPECT_TRUE(Near(right.ColorAt(0, 0), kBottomRight, c.tolerance));
    // These three make four right turns since the picture was restored, a full circle.
    for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(turnRight());
    ExpectPicture(path, c, picture);
    // Back at 64 x 32, the thumbnail is again 100 wide.
    EXPECT_EQ(item->Width(), 100);
}

// Test names end in the extension: "photo.bmp" without its six-character "photo." gives "bmp".
INSTANTIATE_TEST_SUITE_P(Formats, PhotoRotationFormatTest,
                         ::testing::Values(FormatCase{"photo.bmp", ImageFormat::Bmp, 24, 0},
                                           FormatCase{"photo.png", ImageFormat::Png, 24, 0},
                                           FormatCase{"photo.gif", ImageFormat::Gif, 8, 0},
                                           FormatCase{"photo.tif", ImageFormat::Tiff, 8, 0},
                                           FormatCase{"photo.jpg", ImageFormat::Jpeg, 24, 24}),
                         [](const auto& info) { return std::string(info.param.name).substr(6); });

// Without a thumbnail drawn from the file (it no longer decodes, or a stop cut the decode
// short), the shown one turns and keeps the view's thumbnail height.
TEST(PhotoRotationTest, WithoutARedrawnThumbnailTheShownOneTurns) {
    PhotoItem item;
    RasterImage picture(100, 50, 24, ImageFormat::Bmp);
    FillQuarters(picture);
    item.thumbnail.TakeOver(picture);
    RasterImage empty(ImageFormat::Bmp);
    // An empty image counts as no redrawn thumbnail, so the 100 x 50 shown one is turned to 50 x
    // 100 and scaled to a height of 50, which makes it 25 wide.
    TurnItemThumbnail(item, TurnDirection::Left, kThumbHeight, &empty);
    EXPECT_EQ(item.Width(), 25);
    EXPECT_EQ(item.Height(), kThumbHeight);
    EXPECT_TRUE(Near(item.thumbnail.ColorAt(0, kThumbHeight - 1), kTopRight, 0));

    TempDir dir;
    WriteFile(dir / "gone.png", "no longer a picture");
    // A file that no longer decodes gives no redrawn thumbnail at all, and that sends the caller
    // down the path checked above.
    EXPECT_EQ(RedrawThumbnail({dir / "gone.png", ImageFormat::Png, true}, kThumbHeight), nullptr);
}

TEST(PhotoRotationTest, FilesThatCannotBeTurnedAreLeftAndReported) {
    TempDir dir;
    RasterImage picture(64, 32, 24, ImageFormat::Bmp);
    FillQuarters(picture);
    ASSERT_TRUE(picture.SaveFile((dir / "good.png").c_str(), ImageFormat::Png));
    ASSERT_TRUE(picture.SaveFile((dir / "spoilt.png").c_str(), ImageFormat::Png));
    // The file is not a JPEG at all, so it loads as an item with no thumbnail and cannot be
    // decoded for turning.
    WriteFile(dir / "empty.jpg", "no JPEG");

    // An animated GIF: turning one frame would lose the others.
    RasterImage frame1(16, 8, 8, ImageFormat::Gif);
    RasterImage frame2(16, 8, 8, ImageFormat::Gif);
    FillPattern(frame1);
    FillPattern(frame2);
    // One differing pixel makes the second frame distinct, so the file is a real two-frame
    // animation.
    frame2.SetIndexAt(0, 0, 7);
    RasterImage* frames[] = {&frame1, &frame2};
    {
        // The scoped handle closes the file before its bytes are read back below.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen((dir / "anim.gif").c_str(), "wb"), std::fclose);
        ASSERT_TRUE(frame1.EncodeFramesFile(file.get(), frames, 2, ImageFormat::Gif)) << frame1.ErrorText();
    }
    const std::string gifBytes = ReadFile(dir / "anim.gif");

    std::unique_ptr<PhotoItem> good = LoadItem(dir / "good.png", ImageFormat::Png);
    std::unique_ptr<PhotoItem> spoilt = LoadItem(dir / "spoilt.png", ImageFormat::Png);
    std::unique_ptr<PhotoItem> animated = LoadItem(dir / "anim.gif", ImageFormat::Gif);
    std::unique_ptr<PhotoItem> empty = LoadPhotoItem(dir / "empty.jpg", ImageFormat::Jpeg, kThumbHeight);
    ASSERT_TRUE(good && spoilt && animated && empty);
    // A file that does not decode still gives an item, but its thumbnail has zero height.
    ASSERT_EQ(empty->Height(), 0);

    // Damaged after the folder was loaded.
    WriteFile(dir / "spoilt.png", "\x89PNG damaged");
    // This copy of the good thumbnail the item still holds is taken after the file was spoilt, to
    // show later that a failed turn leaves the thumbnail as it was.
    const RasterImage spoiltThumbnail(spoilt->thumbnail, true, false, false);

    const std::vector<UnturnedPhoto> unturned =
        TurnPhotoItems({empty.get(), spoilt.get(), good.get(), animated.get()}, TurnDirection::Right, kThumbHeight);
    // Entries follow the selection order, and the good photo is missing between them because it
    // turned.
    ASSERT_EQ(unturned.size(), 3u);
    EXPECT_EQ(unturned[0].path, dir / "empty.jpg");
    EXPECT_EQ(unturned[0].reason, UnturnedPhoto::Reason::NotDecoded);
    EXPECT_EQ(unturned[1].path, dir / "spoilt.png");
    EXPECT_EQ(unturned[1].reason, UnturnedPhoto::Reason::Unreadable);
    EXPECT_EQ(unturned[2].path, dir / "anim.gif");
    EXPECT_EQ(unturned[2].reason, UnturnedPhoto::Reason::Animated);

    EXPECT_EQ(ReadFile(dir / "empty.jpg"), "no JPEG");
    EXPECT_EQ(ReadFile(dir / "spoilt.png"), "\x89PNG damaged");
    EXPECT_TRUE(SamePicture(spoiltThumbnail, spoilt->thumbnail));
    EXPECT_EQ(ReadFile(dir / "anim.gif"), gifBytes);
    EXPECT_EQ(animated->Width(), 100) << "the thumbnail stays as the file does";
    EXPECT_EQ(good->Width(), 25) << "the others are turned all the same";
    EXPECT_EQ(RasterImage((dir / "good.png").c_str(), ImageFormat::Png).Width(), 32);

    const std::string message = UnturnedPhotosMessage(unturned);
    EXPECT_NE(message.find("empty.jpg"), std::string::npos);
    EXPECT_NE(message.find("spoilt.png"), std::string::npos);
    EXPECT_NE(message.find("anim.gif"), std::string::npos);
    // With nothing unturned there is no message at all.
    EXPECT_EQ(UnturnedPhotosMessage({}), "");
}

// The rotate box shows a name with control characters escaped, on one line, as every box does.
TEST(PhotoRotation, TheUnturnedPhotosBoxEscapesControlCharacters) {
    using Reason = UnturnedPhoto::Reason;
    // The names hold a newline, an ESC sequence and U+0085 (UTF-8 C2 85). The last literal is
    // split after \x85 because a hex escape takes every hex digit that follows, and the "b" would
    // join it.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {{"a\nb.jpg", "a\\nb.jpg"}, {"a\x1b[1mb.jpg", "a\\x1b[1mb.jpg"}, {"a\xc2\x85" "b.jpg", "a\\u0085b.jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        for (const Reason reason : {Reason::NotWritten, Reason::Stopped, Reason::Damaged}) {
            // The third field is the detail. For each of the three reasons, the escaped name must
            // start a line and the raw name must appear nowhere.
            const std::string message = UnturnedPhotosMessage({{std::string("/photos/") + c.name, reason, "disk full"}});
            EXPECT_NE(message.find(std::string("\n") + c.shown), std::string::npos) << message;
            EXPECT_EQ(message.find(c.name), std::string::npos) << message;
        }
    }
}

// A file cut short turns as far as it reads (what is missing stays filled in, as every
// viewer shows it) and is named damaged, not passed over in silence.
// A full disk: each photo is left as it was and named with the system's reason, the JPEG
// (turned in memory) as much as the PNG (decoded, turned and saved).
TEST(PhotoRotationTest, APhotoThatCannotBeWrittenIsNamedWithWhy) {
    const FullFolder full([](const std::string& folder) {
        RasterImage picture(64, 32, 24, ImageFormat::Bmp);
        FillQuarters(picture);
        EXPECT_TRUE(picture.SaveFile((folder + "/a.jpg").c_str(), ImageFormat::Jpeg)) << picture.ErrorText();
        EXPECT_TRUE(picture.SaveFile((folder + "/b.png").c_str(), ImageFormat::Png)) << picture.ErrorText();
    });
    // FullFolder may not be available on this machine, and the test then skips with the reason it
    // gives instead of failing.
    if (!full.Available()) GTEST_SKIP() << full.Why();
    const std::string jpeg = ReadFile(full / "a.jpg");
    const std::string png = ReadFile(full / "b.png");
    std::unique_ptr<PhotoItem> a = LoadItem(full / "a.jpg", ImageFormat::Jpeg);
    std::unique_ptr<PhotoItem> b = LoadItem(full / "b.png", ImageFormat::Png);
    ASSERT_TRUE(a && b);

    const std::vector<UnturnedPhoto> unturned = TurnPhotoItems({a.get(), b.get()}, TurnDirection::Left, kThumbHeight);
    ASSERT_EQ(unturned.size(), 2u);
    for (const UnturnedPhoto& photo : unturned) {
        EXPECT_EQ(photo.reason, UnturnedPhoto::Reason::NotWritten) << photo.path;
        // The detail is the system's own text for a full disk, and the message repeats it after
        // each name.
        EXPECT_EQ(photo.detail, "No space left on device") << photo.path;
    }
    // The message has one heading for the kind, a blank line, then each name with its reason and
    // detail.
    EXPECT_EQ(UnturnedPhotosMessage(unturned),
              "These photos were not rotated:\n"
              "\na.jpg: the turned photo could not be written: No space left on device"
              "\nb.png: the turned photo could not be written: No space left on device");
    EXPECT_EQ(ReadFile(full / "a.jpg"), jpeg);
    EXPECT_EQ(ReadFile(full / "b.png"), png);
    EXPECT_EQ(a->Width(), 100) << "the thumbnail stays as the file does";
}

TEST(PhotoRotationTest, DamagedFilesTurnAsFarAsTheyReadAndAreNamed) {
    TempDir dir;
    RasterImage picture(64, 32, 24, ImageFormat::Bmp);
    FillQuarters(picture);
    ASSERT_TRUE(picture.SaveFile((dir / "whole.bmp").c_str(), ImageFormat::Bmp));
    const std::string bitmap = ReadFile(dir / "whole.bmp");
    const std::string jpeg = PhotoLikeJpeg(64, 32, 90);
    // Each 64-pixel, 24-bit row is 192 bytes, so cutting 200 bytes takes a little more than the
    // last row stored. The JPEG keeps two thirds of its bytes.
    WriteFile(dir / "cut.bmp", bitmap.substr(0, bitmap.size() - 200));
    WriteFile(dir / "cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
    struct Case {
        const char* name;
        ImageFormat format;
    };
    std::vector<std::unique_ptr<PhotoItem>> items;
    std::vector<PhotoItem*> selected;
    for (const Case c : {Case{"cut.bmp", ImageFormat::Bmp}, Case{"cut.jpg", ImageFormat::Jpeg},
                         Case{"whole.bmp", ImageFormat::Bmp}}) {
        items.push_back(LoadItem(dir / c.name, c.format));
        ASSERT_TRUE(items.back()) << c.name;
        selected.push_back(items.back().get());
    }
    const std::vector<UnturnedPhoto> named = TurnPhotoItems(selected, TurnDirection::Left, kThumbHeight);
    // The whole bitmap turns without note, while the two cut files are named Damaged yet are still
    // written turned, at width 32.
    ASSERT_EQ(named.size(), 2u);
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(named[i].path, selected[i]->path);
        EXPECT_EQ(named[i].reason, UnturnedPhoto::Reason::Damaged);
        EXPECT_EQ(RasterImage(selected[i]->path.c_str(), selected[i]->format).Width(), 32) << selected[i]->path;
    }
    // Damaged files are listed by name only, under a heading of their own.
    EXPECT_EQ(UnturnedPhotosMessage(named), "Damaged, turned as far as they could be read:\n\ncut.bmp\ncut.jpg");
}

// A stop of a long selection leaves many photos: the box names twenty of each kind and counts
// the rest, so it stays on the screen.
TEST(PhotoRotationTest, TheMessageNamesTwentyOfEachKindThenCountsTheRest) {
    std::vector<UnturnedPhoto> unturned = {{"/photos/gone.png", UnturnedPhoto::Reason::Unreadable}};
    std::string stoppedNames;
    // There are 23 stopped photos, p00.jpg to p22.jpg: the first 20 are named and the other 3
    // counted.
    for (int i = 0; i < 23; ++i) {
        const std::string name = Format("p%02d.jpg", i);
        unturned.push_back({"/photos/" + name, UnturnedPhoto::Reason::Stopped});
        if (i < 20) stoppedNames += "\n" + name;
    }
    // Each kind has its own heading, singular for one photo and plural for more, and the kinds are
    // separated by a blank line.
    EXPECT_EQ(UnturnedPhotosMessage(unturned),
              "This photo was not rotated:\n\ngone.png: the file can no longer be read\n\n"
              "Rotating was stopped before these photos:\n" + stoppedNames + "\nand 3 more");
    EXPECT_EQ(UnturnedPhotosMessage({{"/photos/last.jpg", UnturnedPhoto::Reason::Stopped}}),
              "Rotating was stopped before this photo:\n\nlast.jpg");
}

TEST(PhotoRotationTest, BmpDataInATiffNameIsWrittenBackAsBmp) {
    TempDir dir;
    // A BMP named .tif loads through the BMP retry and is written back as BMP.
    RasterImage picture(64, 32, 24, ImageFormat::Bmp);
    FillQuarters(picture);
    ASSERT_TRUE(picture.SaveFile((dir / "bmp.tif").c_str(), ImageFormat::Bmp));
    // The file is loaded as TIFF but its data is BMP, so the item's format becomes Bmp and the
    // turn writes that format under the .tif name.
    std::unique_ptr<PhotoItem> item = LoadPhotoItem(dir / "bmp.tif", ImageFormat::Tiff, kThumbHeight);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->format, ImageFormat::Bmp);
    ASSERT_TRUE(TurnPhotoItems({item.get()}, TurnDirection::Left, kThumbHeight).empty());
    RasterImage turned((dir / "bmp.tif").c_str(), ImageFormat::Bmp);
    EXPECT_EQ(turned.Width(), 32);
    EXPECT_EQ(turned.Height(), 64);
}

// A run's output folder and its thumbnail folder, with the thumbnails named as the batch
// names them.
class RunThumbnailTest : public ::testing::Test {
protected:
    std::string Output(const std::string& name) const { return output / name; }
    // jpeg picks which of a photo's two thumbnail names to build: true gives the JPEG one and
    // false the BMP one, in the thumbnail folder for the photo's path in the output folder.
    std::string Thumbnail(const std::string& photo, bool jpeg) const {
        return BatchThumbnailPath(thumbs.Path(), Output(photo), jpeg);
    }
    static SIZE SizeOf(const std::string& path, ImageFormat format) {
        const RasterImage picture(path.c_str(), format);
        return SIZE{picture.Width(), picture.Height()};
    }
    static void WriteBitmap(const std::string& path, int width, int height) {
        RasterImage picture(width, height, 24, ImageFormat::Bmp);
        FillQuarters(picture);
        ASSERT_TRUE(picture.SaveFile(path.c_str(), ImageFormat::Bmp));
    }

    // Each test gets its own output folder and thumbnail folder.
    TempDir output;
    TempDir thumbs;
};

TEST_F(RunThumbnailTest, TheThumbnailTurnsWithItsPhoto) {
    // A photo of whole blocks turns without loss; its 50 x 25 thumbnail is re-encoded.
    const std::string photo = PhotoLikeJpeg(64, 32, 92);
    const std::string thumbnail = PhotoLikeJpeg(50, 25, 75);
    WriteFile(Output("beach.jpg"), photo);
    WriteFile(Thumbnail("beach.jpg", true), thumbnail);
    WriteBitmap(Thumbnail("beach.jpg", false), 50, 25);
    WriteFile(Output("other.jpg"), photo);
    WriteFile(Thumbnail("other.jpg", true), thumbnail);
    std::unique_ptr<PhotoItem> item = LoadItem(Output("beach.jpg"), ImageFormat::Jpeg);
    ASSERT_TRUE(item);

    // With the thumbnail folder given, the turn also finds and turns both of beach.jpg's
    // thumbnails.
    ASSERT_TRUE(TurnPhotoItems({item.get()}, TurnDirection::Right, kThumbHeight, thumbs.Path()).empty());
    EXPECT_EQ(SizeOf(Output("beach.jpg"), ImageFormat::Jpeg).cx, 32);
    EXPECT_EQ(SizeOf(Thumbnail("beach.jpg", true), ImageFormat::Jpeg).cx, 25);
    EXPECT_EQ(SizeOf(Thumbnail("beach.jpg", false), ImageFormat::Bmp).cx, 25);
    // The thumbnail keeps its own tables: none coarser, and not the photo's finer ones.
    const std::string turnedThumbnail = ReadFile(Thumbnail("beach.jpg", true));
    EXPECT_TRUE(TablesNoCoarser(turnedThumbnail, thumbnail, false));
    EXPECT_FALSE(TablesNoCoarser(turnedThumbnail, photo, false)) << "the thumbnail has the photo's tables";
    const RasterImage bitmap(Thumbnail("beach.jpg", false).c_str(), ImageFormat::Bmp);
    // In the turned 25 x 50 bitmap, (24, 49) is the top right pixel.
    EXPECT_TRUE(SameColor(bitmap.ColorAt(24, 49), kTopLeft)) << "a right turn takes the top left corner to the top right";
    // Another photo's thumbnail is not touched.
    EXPECT_EQ(ReadFile(Thumbnail("other.jpg", true)), thumbnail);

    for (int turn = 0; turn < 3; ++turn) {
        ASSERT_TRUE(TurnPhotoItems({item.get()}, TurnDirection::Right, kThumbHeight, thumbs.Path()).empty());
    }
    // Four right turns of a 64 x 32 photo made of whole blocks must give back its bytes exactly.
    EXPECT_EQ(ReadFile(Output("beach.jpg")), photo);
    // The re-encoded thumbnail is checked only by size: back at 50 wide.
    EXPECT_EQ(SizeOf(Thumbnail("beach.jpg", true), ImageFormat::Jpeg).cx, 50);
}

TEST_F(RunThumbnailTest, ThumbnailsAreFoundByTheBatchsName) {
    WriteFile(Output("a.jpg"), "photo");
    WriteFile(Output("b.jpg"), "photo");
    WriteFile(Output("c.d.jpg"), "photo");
    WriteFile(Thumbnail("a.jpg", true), "thumbnail");
    WriteFile(Thumbnail("a.jpg", false), "thumbnail");
    WriteFile(Thumbnail("c.d.jpg", true), "thumbnail");
    ::mkdir(Thumbnail("b.jpg", true).c_str(), 0700);  // a folder is no thumbnail

    struct Case {
        const char* photo;
        std::string folder;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a.jpg", thumbs.Path(), {Thumbnail("a.jpg", true), Thumbnail("a.jpg", false)}},
        {"a.jpg", "", {}},
        {"b.jpg", thumbs.Path(), {}},
        {"c.d.jpg", thumbs.Path(), {Thumbnail("c.d.jpg", true)}},
        // One folder for both: the photo is not its own thumbnail.
        {"a.jpg", output.Path(), {}},
    };
    // An empty folder finds nothing, a folder standing at a thumbnail's path is skipped, and
    // c.d.jpg has only its JPEG thumbnail.
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const RunThumbnail& thumbnail : RunThumbnailsOf(Output(c.photo), c.folder)) found.push_back(thumbnail.path);
        EXPECT_EQ(found, c.expected) << c.photo << " in " << c.folder;
    }
    // Both thumbnails are found, the JPEG one first and the BMP one second.
    ASSERT_EQ(RunThumbnailsOf(Output("a.jpg"), thumbs.Path()).size(), 2u);
    EXPECT_EQ(RunThumbnailsOf(Output("a.jpg"), thumbs.Path())[1].format, ImageFormat::Bmp);
}

TEST_F(RunThumbnailTest, AThumbnailThatDoesNotTurnIsNamedApart) {
    WriteFile(Output("a.jpg"), PhotoLikeJpeg(64, 32, 90));
    WriteFile(Output("b.jpg"), "damaged");
    WriteFile(Thumbnail("a.jpg", true), "not a picture");
    WriteFile(Thumbnail("b.jpg", true), PhotoLikeJpeg(50, 25, 75));
    std::unique_ptr<PhotoItem> a = LoadItem(Output("a.jpg"), ImageFormat::Jpeg);
    std::unique_ptr<PhotoItem> b = LoadPhotoItem(Output("b.jpg"), ImageFormat::Jpeg, kThumbHeight);
    ASSERT_TRUE(a && b);
    const std::string bThumbnail = ReadFile(Thumbnail("b.jpg", true));

    const std::vector<UnturnedPhoto> unturned =
        TurnPhotoItems({a.get(), b.get()}, TurnDirection::Left, kThumbHeight, thumbs.Path());
    // a's entry comes first: its photo turned, but its thumbnail, which is not a picture, is named
    // by its own path and its own reason.
    ASSERT_EQ(unturned.size(), 2u);
    EXPECT_EQ(unturned[0].path, Thumbnail("a.jpg", true));
    EXPECT_EQ(unturned[0].reason, UnturnedPhoto::Reason::ThumbnailNotTurned);
    // b's photo did not turn, so its thumbnail is left untouched, as checked below.
    EXPECT_EQ(unturned[1].path, Output("b.jpg"));
    // The photo turned all the same; a photo that did not turn keeps its thumbnail as it was.
    EXPECT_EQ(SizeOf(Output("a.jpg"), ImageFormat::Jpeg).cx, 32);
    EXPECT_EQ(ReadFile(Thumbnail("a.jpg", true)), "not a picture");
    EXPECT_EQ(ReadFile(Thumbnail("b.jpg", true)), bThumbnail);

    const std::string message = UnturnedPhotosMessage(unturned);
    EXPECT_NE(message.find("This photo was not rotated:\n\nb.jpg: "), std::string::npos) << message;
    // Photos and thumbnails are reported under separate headings, and the thumbnail by its full
    // path.
    EXPECT_NE(message.find("This thumbnail could not be turned with its photo:\n\n" + Thumbnail("a.jpg", true)),
              std::string::npos)
        << message;
}

// "x.1.jpg" and "x.2.jpg" share the thumbnail name "x.jpg": turning both turns it once.
TEST_F(RunThumbnailTest, ASharedThumbnailNameTurnsOnce) {
    WriteFile(Output("x.1.jpg"), PhotoLikeJpeg(64, 32, 90));
    WriteFile(Output("x.2.jpg"), PhotoLikeJpeg(64, 32, 90));
    WriteFile(Thumbnail("x.1.jpg", true), PhotoLikeJpeg(48, 32, 75));
    std::unique_ptr<PhotoItem> one = LoadItem(Output("x.1.jpg"), ImageFormat::Jpeg);
    std::unique_ptr<PhotoItem> two = LoadItem(Output("x.2.jpg"), ImageFormat::Jpeg);
    ASSERT_TRUE(one && two);
    ASSERT_TRUE(TurnPhotoItems({one.get(), two.get()}, TurnDirection::Left, kThumbHeight, thumbs.Path()).empty());
    // The shared 48 x 32 thumbnail is 32 wide after one turn, whereas a turn for each photo would
    // bring it back to 48.
    EXPECT_EQ(SizeOf(Thumbnail("x.2.jpg", true), ImageFormat::Jpeg).cx, 32);
}

}  // namespace
}  // namespace kelvara::test
