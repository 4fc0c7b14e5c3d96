// The bridge between images and QImage, and device bitmaps read back into images.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <string>
#include <thread>

#include "imaging/RasterImage.h"
#include "imaging/draw/ImageBridge.h"
#include "tests/imaging/CanvasSupport.h"
#include "tests/imaging/ImagePatterns.h"

namespace kelvara::test {
namespace {

// One depth and size to build, fill with the pattern and carry through QImage and back.
struct SizeCase {
    int bpp;
    int width;
    int height;
};

TEST(ImageBridgeTest, PicturesSurviveTheRoundTripThroughQImageAtEveryDepth) {
    // The cases cover a 1-bit row of 13 pixels that leaves unused bits in its last byte, an
    // 8-pixel row that fills one byte exactly, an odd 4-bit width, single pixels, and 24-bit rows
    // of 15 and 3 bytes that are not multiples of four.
    const SizeCase cases[] = {{1, 13, 3}, {1, 8, 2}, {4, 7, 5}, {4, 1, 1}, {8, 9, 4}, {24, 5, 3}, {24, 1, 2}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE("bpp " + std::to_string(c.bpp) + ", " + std::to_string(c.width) + " x " + std::to_string(c.height));
        RasterImage image(c.width, c.height, c.bpp, ImageFormat::Png);
        FillPattern(image);
        const QImage picture = ToQImage(image);
        ASSERT_FALSE(picture.isNull());
        ASSERT_EQ(picture.size(), QSize(c.width, c.height));
        // QImage rows run top-down, the bitmap's bottom-up.
        EXPECT_EQ(picture.pixel(0, 0) | 0xFF000000u, PictureAt(image, 0, 0));
        EXPECT_EQ(picture.pixel(c.width - 1, c.height - 1) | 0xFF000000u, PictureAt(image, c.width - 1, c.height - 1));

        RasterImage back;
        // Reading the QImage into an empty image must reproduce size, depth, palette and pixels,
        // and the result is marked Bmp although the source was Png.
        ASSERT_TRUE(FromQImage(picture, back));
        EXPECT_TRUE(SamePicture(image, back));
        EXPECT_EQ(back.Format(), ImageFormat::Bmp);
        // Row padding is zero, so the whole block is reproducible.
        EXPECT_EQ(0, std::memcmp(image.PixelBits(), back.PixelBits(), image.Header().biSizeImage));
    }
}

TEST(ImageBridgeTest, QImageLayoutsMapToTheirDepths) {
    struct Case {
        const char* name;
        QImage picture;
        int bpp;
    };
    QImage mono(10, 2, QImage::Format_Mono);
    mono.fill(1);
    // An indexed picture whose two table entries and indices all fit in a nibble is expected at 4
    // bits.
    QImage fewColours(5, 2, QImage::Format_Indexed8);
    fewColours.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
    fewColours.fill(1);
    // copy() gives a separate buffer, so writing index 20 into row 1, column 4 leaves fewColours
    // as it was; an index above 15 cannot fit 4 bits and is expected at 8.
    QImage farIndex = fewColours.copy();
    farIndex.scanLine(1)[4] = 20;
    // Grey levels come in as 8-bit indices over a grey palette, checked after the loop with level
    // 77 read back as index 77.
    QImage grey(3, 3, QImage::Format_Grayscale8);
    grey.fill(77);
    // Neither the premultiplied 32-bit layout nor the 16-bit one has an indexed form, and both are
    // expected as 24-bit colour.
    QImage premultiplied(2, 2, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(qRgba(0, 0, 0, 0));
    const Case cases[] = {
        {"mono", mono, 1},
        {"indexed with few colours", fewColours, 4},
        {"indexed with an index past 15", farIndex, 8},
        {"grey", grey, 8},
        {"32-bit", premultiplied, 24},
        {"16-bit", QImage(3, 1, QImage::Format_RGB16), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image;
        ASSERT_TRUE(FromQImage(c.picture, image));
        EXPECT_EQ(image.BitsPerPixel(), c.bpp);
    }
    RasterImage greyImage;
    ASSERT_TRUE(FromQImage(grey, greyImage));
    EXPECT_TRUE(greyImage.HasGrayPalette());
    EXPECT_EQ(greyImage.IndexAt(2, 0), 77);
}

// A null QImage makes FromQImage return false and drops the 4 x 4 pixels the image held; an image
// with no pixels then converts to a null QImage.
TEST(ImageBridgeTest, ANullPictureLeavesNoPixels) {
    RasterImage image(4, 4, 24, ImageFormat::Bmp);
    EXPECT_FALSE(FromQImage(QImage(), image));
    EXPECT_FALSE(image.HasPixels());
    EXPECT_TRUE(ToQImage(image).isNull());
}

TEST(ImageBridgeTest, AThirtyTwoBitBitmapReadsBackAsTwentyFourBits) {
    QImage screen(3, 2, kScreenFormat);
    screen.fill(qRgb(10, 20, 30));
    // QImage rows are top-down and the image's bottom-up, so with height 2 QImage row 0 is image
    // row 2 - 1 - 0 = 1, which is why this colour is read at (2, 1).
    screen.setPixel(2, 0, qRgb(200, 150, 100));  // top right
    const BitmapHandle bitmap(screen);
    // The 5 x 5, 8-bit Jpeg image is replaced wholesale: size, depth and format come from the
    // bitmap, ending as 24-bit Bmp with empty error text.
    RasterImage image(5, 5, 8, ImageFormat::Jpeg);
    image.FromBitmapHandle(&bitmap);
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(image.BitsPerPixel(), 24);
    EXPECT_EQ(image.Format(), ImageFormat::Bmp);
    EXPECT_EQ(ToRgb(image.ColorAt(2, 1)), qRgb(200, 150, 100));
    EXPECT_EQ(ToRgb(image.ColorAt(0, 0)), qRgb(10, 20, 30));
    EXPECT_STREQ(image.ErrorText(), "");
}

TEST(ImageBridgeTest, AOneBitBitmapReadsBackWithItsTwoColours) {
    QImage mono(11, 3, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    mono.fill(0);
    mono.setPixel(10, 2, 1);  // bottom right
    BitmapHandle bitmap;
    bitmap.Image() = mono;    // a monochrome bitmap, as the handle's constructor would widen it
    // The paced and the direct read are expected to give the same 1-bit picture with the bitmap's
    // own two-entry colour table.
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "at once");
        RasterImage image;
        if (paced) {
            image.FromBitmapHandlePaced(&bitmap, 0);
        } else {
            image.FromBitmapHandle(&bitmap);
        }
        ASSERT_EQ(image.BitsPerPixel(), 1);
        EXPECT_EQ(ToRgb(image.GetPaletteQuad(0)), qRgb(255, 0, 0));
        EXPECT_EQ(ToRgb(image.GetPaletteQuad(1)), qRgb(0, 0, 255));
        // With 3 rows, QImage row 2 becomes image row 3 - 1 - 2 = 0, so the set pixel is at (10,
        // 0) while (9, 0) and (10, 2) stay 0.
        EXPECT_EQ(image.IndexAt(10, 0), 1);
        EXPECT_EQ(image.IndexAt(9, 0), 0);
        EXPECT_EQ(image.IndexAt(10, 2), 0);
    }
}

// Reading a null handle empties the image, alpha plane included, and width drops to 0; a handle
// built with no picture does the same through the paced read.
TEST(ImageBridgeTest, ANullBitmapLeavesTheImageWithoutPixels) {
    RasterImage image(4, 4, 24, ImageFormat::Bmp);
    ASSERT_TRUE(image.CreateAlphaPlane());
    image.FromBitmapHandle(nullptr);
    EXPECT_FALSE(image.HasPixels());
    EXPECT_FALSE(image.HasAlphaPlane());
    EXPECT_EQ(image.Width(), 0);
    const BitmapHandle empty;
    RasterImage other(2, 2, 8, ImageFormat::Bmp);
    other.FromBitmapHandlePaced(&empty, 0);
    EXPECT_FALSE(other.HasPixels());
}

TEST(ImageBridgeTest, ADeviceBitmapDrawsLikeThePicture) {
    RasterImage image(5, 3, 4, ImageFormat::Bmp);
    FillPattern(image);
    Canvas canvas(1, 1, 0);
    // Without a device context no bitmap is made; with one, the bitmap takes the screen format and
    // reads back as 24-bit colour matching the 4-bit source pixel by pixel.
    EXPECT_EQ(image.ToDeviceBitmap(nullptr), nullptr);
    const std::unique_ptr<BitmapHandle> bitmap = image.ToDeviceBitmap(&canvas.dc);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Image().format(), kScreenFormat);
    RasterImage back;
    back.FromBitmapHandle(bitmap.get());
    ASSERT_EQ(back.BitsPerPixel(), 24);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) ASSERT_EQ(ToRgb(back.ColorAt(x, y)), ToRgb(image.ColorAt(x, y))) << x << ", " << y;
    }
    RasterImage empty;
    // An image with no pixels yields no bitmap even with a device context.
    EXPECT_EQ(empty.ToDeviceBitmap(&canvas.dc), nullptr);
}

TEST(ImageBridgeTest, PaintingAndReadingBackWorkOnAWorkerThread) {
    RasterImage result;
    // The lambda captures result by reference, so join must come before any check on it.
    std::thread worker([&result] {
        // A blend over a surface of another layout also paints through QPainter.
        RasterImage image(3, 2, 24, ImageFormat::Bmp);
        // Every byte 0xFF makes each pixel white; at alpha 128 over the black canvas each channel
        // is expected to read 127.
        image.FillPixelBytes(0xFF);
        ASSERT_TRUE(image.CreateAlphaPlane());
        image.FillAlpha(128);
        Canvas canvas(3, 2, qRgb(0, 0, 0), QImage::Format_RGB888);
        ASSERT_TRUE(image.Paint(&canvas.dc, 0, 0, 3, 2));
        result.FromBitmapHandle(&canvas.bitmap);
    });
    worker.join();
    ASSERT_TRUE(result.HasPixels());
    EXPECT_EQ(ToRgb(result.ColorAt(2, 1)), qRgb(127, 127, 127));
}

}  // namespace
}  // namespace kelvara::test
