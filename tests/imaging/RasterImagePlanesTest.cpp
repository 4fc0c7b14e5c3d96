// Alpha and selection planes: their lifecycle, access rules, the selection shapes and the
// flattening of alpha onto the background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/RasterImage.h"
#include "tests/imaging/ImagePatterns.h"

namespace kelvara::test {
namespace {

// The selection as text, top row of the picture first: '#' selected, '.' not.
std::string SelectionMap(const RasterImage& image) {
    // Walks y from Height() - 1 down to 0, so the text reads top row first while IsSelected counts
    // y from the bottom row. For a 3x2 image where only (0,0) is selected, the result is
    // "...\n#..\n".
    std::string map;
    for (int y = image.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.Width(); ++x) map += image.IsSelected(x, y) ? '#' : '.';
        map += '\n';
    }
    return map;
}

// Each side of the box is checked on its own, so a failure names the side. The arguments come in
// left, bottom, right, top order, not RECT's declaration order.
void ExpectBox(const RasterImage& image, int left, int bottom, int right, int top) {
    const RECT& box = image.Attributes().selectionBox;
    EXPECT_EQ(box.left, left);
    EXPECT_EQ(box.bottom, bottom);
    EXPECT_EQ(box.right, right);
    EXPECT_EQ(box.top, top);
}

// ---- Alpha plane --------------------------------------------------------------------------

TEST(RasterImageAlpha, ColourTypeFollowsThePlane) {
    // A 24-bit image starts as Rgb. The plane turns it into RgbAlpha with every alpha 0, and
    // deleting the plane turns it back.
    RasterImage rgb(3, 2, 24, ImageFormat::Png);
    EXPECT_EQ(rgb.GetColorType(), ColorType::Rgb);
    ASSERT_TRUE(rgb.CreateAlphaPlane());
    EXPECT_EQ(rgb.GetColorType(), ColorType::RgbAlpha);
    EXPECT_EQ(rgb.AlphaAt(2, 1), 0);
    rgb.DeleteAlphaPlane();
    EXPECT_EQ(rgb.GetColorType(), ColorType::Rgb);
    ASSERT_TRUE(rgb.CreateAlphaPlane());
    // Reallocating while a plane is attached is expected to drop the plane, so a plane never
    // outlives the size it was made for.
    rgb.Allocate(4, 4, 24, ImageFormat::Png);
    EXPECT_FALSE(rgb.HasAlphaPlane());
    EXPECT_EQ(rgb.GetColorType(), ColorType::Rgb);

    RasterImage paletted(3, 2, 8, ImageFormat::Png);
    ASSERT_TRUE(paletted.CreateAlphaPlane());
    // An 8-bit image stays Paletted even with an alpha plane; only Rgb gains an alpha variant
    // here.
    EXPECT_EQ(paletted.GetColorType(), ColorType::Paletted);

    RasterImage empty(ImageFormat::Png);
    // With no pixels there is no size to give the plane, so creation fails and no plane appears.
    EXPECT_FALSE(empty.CreateAlphaPlane());
    EXPECT_FALSE(empty.HasAlphaPlane());
}

TEST(RasterImageAlpha, AccessOutsideTheImageOrWithoutAPlane) {
    RasterImage image(3, 2, 24, ImageFormat::Png);
    // Before any plane exists, writes are expected to be ignored and reads to give 0.
    image.SetAlphaAt(1, 1, 9);
    EXPECT_EQ(image.AlphaAt(1, 1), 0);
    ASSERT_TRUE(image.CreateAlphaPlane());
    image.FillAlpha(50);
    // Each point breaks one bound: x below 0, x equal to Width() 3, y equal to Height() 2, y below
    // 0. The loop after checks that none of these writes wrapped into an inside pixel, since all
    // six still read 50.
    const int outside[][2] = {{-1, 0}, {3, 0}, {0, 2}, {0, -1}};
    for (const auto& point : outside) {
        image.SetAlphaAt(point[0], point[1], 200);
        EXPECT_EQ(image.AlphaAt(point[0], point[1]), 0) << point[0] << ", " << point[1];
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(image.AlphaAt(x, y), 50);
    }
    image.SetAlphaAt(2, 1, 200);
    // Index is y * width + x, so (2,1) in a 3-wide plane is 1 * 3 + 2 = 5.
    EXPECT_EQ(image.AlphaPlane()[1 * 3 + 2], 200);  // row-major, bottom row first
    // Inversion maps a to 255 - a: the 200 becomes 55 and the filled 50 becomes 205.
    image.InvertAlpha();
    EXPECT_EQ(image.AlphaAt(2, 1), 55);
    EXPECT_EQ(image.AlphaAt(0, 0), 205);
    image.ClearAlpha();
    EXPECT_EQ(image.AlphaAt(0, 0), 0);
}

TEST(RasterImageAlpha, CopyAlphaFromNeedsTheSameSize) {
    RasterImage source(4, 3, 24, ImageFormat::Png);
    AddPatternAlpha(source);
    // alphaMax is changed on the source so the cases show it travels with a copied plane (120) and
    // stays at the default 255 when the copy is refused.
    source.Attributes().alphaMax = 120;

    struct Case {
        int width;
        int height;
        bool copies;
    } cases[] = {{4, 3, true}, {4, 2, false}, {3, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        RasterImage target(c.width, c.height, 8, ImageFormat::Png);
        EXPECT_EQ(target.CopyAlphaFrom(source), c.copies);
        EXPECT_EQ(target.HasAlphaPlane(), c.copies);
        EXPECT_EQ(target.Attributes().alphaMax, c.copies ? 120 : 255);
        EXPECT_EQ(target.AlphaAt(3, 2), c.copies ? source.AlphaAt(3, 2) : 0);
    }
    // A source without an alpha plane has nothing to copy, even at equal size.
    RasterImage noPlane(4, 3, 24, ImageFormat::Png);
    RasterImage target(4, 3, 24, ImageFormat::Png);
    EXPECT_FALSE(target.CopyAlphaFrom(noPlane));
}

TEST(RasterImageAlpha, FlipsReverseRowsOrColumns) {
    RasterImage image(3, 3, 8, ImageFormat::Png);
    // Both flips report false while there is no plane to flip.
    EXPECT_FALSE(image.FlipAlphaVertical());
    EXPECT_FALSE(image.FlipAlphaHorizontal());
    AddPatternAlpha(image);
    // The copy made with only the last flag set serves as the reference; the assertions read only
    // its alpha values.
    RasterImage original(image, false, false, true);
    ASSERT_TRUE(image.FlipAlphaVertical());
    // In a 3-row plane the vertical flip swaps rows 0 and 2. Row 1 maps to itself, which (1,1)
    // checks.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.AlphaAt(x, 0), original.AlphaAt(x, 2));
    EXPECT_EQ(image.AlphaAt(1, 1), original.AlphaAt(1, 1));
    // After both flips, (x,y) holds the original (2 - x, 2 - y): (0,0) comes from (2,2) and (2,1)
    // from (0,1).
    ASSERT_TRUE(image.FlipAlphaHorizontal());
    EXPECT_EQ(image.AlphaAt(0, 0), original.AlphaAt(2, 2));
    EXPECT_EQ(image.AlphaAt(2, 1), original.AlphaAt(0, 1));
}

TEST(RasterImageAlpha, PaletteAlpha) {
    // A 4-bit image has 16 palette entries, so index 15 is the last one.
    RasterImage image(1, 1, 4, ImageFormat::Png);
    EXPECT_FALSE(image.HasPaletteAlpha());
    // Giving an entry alpha 80 turns HasPaletteAlpha on. Clearing turns it off but keeps the
    // entry's colour, which red 1 checks.
    image.SetPaletteRgba(15, 1, 2, 3, 80);
    EXPECT_TRUE(image.HasPaletteAlpha());
    image.ClearPaletteAlpha();
    EXPECT_FALSE(image.HasPaletteAlpha());
    EXPECT_EQ(image.GetPaletteQuad(15).rgbRed, 1);
}

// ---- FlattenAlpha -------------------------------------------------------------------------

TEST(RasterImageFlatten, TwentyFourBitPixelsBlendOntoTheBackground) {
    // Pixel 0 becomes fully transparent, pixel 1 fully opaque and pixel 2 partly transparent, each
    // over a pure blue background.
    RasterImage image(3, 1, 24, ImageFormat::Png);
    RGBQUAD colour;
    colour.rgbRed = 200;
    colour.rgbGreen = 100;
    colour.rgbBlue = 0;
    for (int x = 0; x < 3; ++x) image.SetColorAt(x, 0, colour);
    image.Attributes().backgroundColor.rgbRed = 0;
    image.Attributes().backgroundColor.rgbGreen = 0;
    image.Attributes().backgroundColor.rgbBlue = 255;
    ASSERT_TRUE(image.CreateAlphaPlane());
    const std::uint8_t alphas[3] = {0, 255, 255};
    for (int x = 0; x < 3; ++x) image.SetAlphaAt(x, 0, alphas[x]);
    image.Attributes().alphaMax = 255;
    // Pixel 2 is rewritten to 102, which is 40% of the pinned alphaMax of 255.
    image.SetAlphaAt(2, 0, 102);

    image.FlattenAlpha();
    EXPECT_FALSE(image.HasAlphaPlane());
    EXPECT_EQ(image.GetColorType(), ColorType::Rgb);
    EXPECT_EQ(image.BitsPerPixel(), 24);
    const RGBQUAD transparent = image.ColorAt(0, 0), opaque = image.ColorAt(1, 0), part = image.ColorAt(2, 0);
    EXPECT_EQ(transparent.rgbRed, 0);
    EXPECT_EQ(transparent.rgbBlue, 255);
    EXPECT_EQ(opaque.rgbRed, 200);
    EXPECT_EQ(opaque.rgbBlue, 0);
    // The expectation is colour * a / 255 + background * (255 - a) / 255 per channel. Red is 200 *
    // 102 / 255 = 80 plus nothing from the background; blue is 0 plus 255 * 153 / 255 = 153.
    EXPECT_EQ(part.rgbRed, 200 * 102 / 255);
    EXPECT_EQ(part.rgbGreen, 100 * 102 / 255);
    EXPECT_EQ(part.rgbBlue, (255 - 102) * 255 / 255);
}

TEST(RasterImageFlatten, AlphaMaximumScalesThePlane) {
    RasterImage image(1, 1, 24, ImageFormat::Png);
    RGBQUAD white;
    white.rgbRed = white.rgbGreen = white.rgbBlue = 255;
    image.SetColorAt(0, 0, white);
    ASSERT_TRUE(image.CreateAlphaPlane());
    image.FillAlpha(255);
    // A stored 255 then counts as 255 * 51 / 255 = 51, so white contributes 51 to red. The
    // expected exact 51 means the default background adds no red.
    image.Attributes().alphaMax = 51;  // a fifth
    image.FlattenAlpha();
    EXPECT_EQ(image.ColorAt(0, 0).rgbRed, 51);
}

TEST(RasterImageFlatten, PalettedImagesBecomeTwentyFourBit) {
    // A 1-bit GIF has two palette entries, one per pixel here.
    RasterImage image(2, 1, 1, ImageFormat::Gif);
    image.SetPaletteRgba(0, 0, 0, 0, 255);
    image.SetPaletteRgba(1, 255, 255, 255, 0);  // a transparent white entry
    image.SetIndexAt(0, 0, 0);
    image.SetIndexAt(1, 0, 1);
    // This flag is what makes the entries' alpha values count; the test at the end of this section
    // leaves it unset.
    image.Attributes().paletteAlpha = 1;
    image.Attributes().backgroundColor.rgbGreen = 255;
    image.SetTransparentIndex(1);
    image.SetDpiX(240);
    image.FlattenAlpha();
    ASSERT_EQ(image.BitsPerPixel(), 24);
    // Flattening a paletted image is expected to give 24-bit BMP pixels, reset the transparent
    // index to -1 and keep the 240 dpi.
    EXPECT_EQ(image.Format(), ImageFormat::Bmp);
    EXPECT_EQ(image.DpiX(), 240);
    EXPECT_EQ(image.TransparentIndex(), -1);
    // Pixel 0 uses the opaque black entry and stays black. Pixel 1 uses the alpha-0 entry, so it
    // shows the background: green 255, red 0.
    EXPECT_EQ(image.ColorAt(0, 0).rgbGreen, 0);
    EXPECT_EQ(image.ColorAt(1, 0).rgbGreen, 255);
    EXPECT_EQ(image.ColorAt(1, 0).rgbRed, 0);
}

TEST(RasterImageFlatten, NothingToFlattenLeavesTheImage) {
    RasterImage image(2, 1, 8, ImageFormat::Gif);
    FillPattern(image);
    image.SetPaletteRgba(0, 1, 2, 3, 99);  // alpha values without the flag are not alpha
    // The first flag copies the pixels, giving a reference for SamePicture.
    RasterImage original(image, true, false, false);
    image.FlattenAlpha();
    // The depth stays 8 and the picture is unchanged, so no 24-bit conversion happens without
    // alpha.
    EXPECT_EQ(image.BitsPerPixel(), 8);
    EXPECT_TRUE(SamePicture(original, image));
}

// ---- Selection ----------------------------------------------------------------------------

TEST(RasterImageSelection, WithoutAPlaneEveryPixelInsideIsSelected) {
    // Without a plane, selection only means inside the image: (3,0) and (0,-1) are each one step
    // outside.
    RasterImage image(3, 2, 8, ImageFormat::Bmp);
    EXPECT_TRUE(image.IsSelected(0, 0));
    EXPECT_TRUE(image.IsSelected(2, 1));
    EXPECT_FALSE(image.IsSelected(3, 0));
    EXPECT_FALSE(image.IsSelected(0, -1));
}

TEST(RasterImageSelection, NewPlaneSelectsNothing) {
    RasterImage image(12, 10, 24, ImageFormat::Bmp);
    // An empty selection has an inverted box, left = width 12 and bottom = height 10 with right =
    // top = 0, so the first union narrows it.
    ASSERT_TRUE(image.CreateSelectionPlane());
    EXPECT_EQ(SelectionMap(image).find('#'), std::string::npos);
    ExpectBox(image, 12, 10, 0, 0);
}

TEST(RasterImageSelection, RectangleSelectsItsColumnsAndRows) {
    RasterImage image(12, 10, 24, ImageFormat::Bmp);
    ASSERT_TRUE(image.CreateSelectionPlane());
    // Right and top are exclusive, so (2,3,10,8) selects x 2..9 and y 3..7 (8 columns by 5 rows),
    // while the box keeps the arguments unchanged.
    image.SelectRect(2, 3, 10, 8);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            ASSERT_EQ(image.IsSelected(x, y), x >= 2 && x <= 9 && y >= 3 && y <= 7) << x << ", " << y;
        }
    }
    ExpectBox(image, 2, 3, 10, 8);
}

TEST(RasterImageSelection, RectanglesAccumulateAndTheBoxCoversThemAll) {
    RasterImage image(12, 10, 8, ImageFormat::Bmp);
    image.SelectRect(1, 1, 3, 2);   // the plane is created on demand
    image.SelectRect(9, 8, 6, 5);   // reversed corners
    image.SelectRect(10, 9, 20, 20);  // clamped to the image
    EXPECT_TRUE(image.IsSelected(1, 1));
    EXPECT_TRUE(image.IsSelected(6, 5));
    EXPECT_TRUE(image.IsSelected(8, 7));
    // The reversed rectangle covers x 6..8 and y 5..7: the corners are swapped first, and the
    // larger corner stays exclusive.
    EXPECT_FALSE(image.IsSelected(9, 8));
    // The clamped rectangle reaches only x 10..11 at y 9, the last column and row.
    EXPECT_TRUE(image.IsSelected(11, 9));
    EXPECT_FALSE(image.IsSelected(4, 4));
    // The box is the union: left and bottom 1 come from the first rectangle, right 12 and top 10
    // from the clamped one.
    ExpectBox(image, 1, 1, 12, 10);

    image.ClearSelection();
    EXPECT_FALSE(image.IsSelected(1, 1));
    ExpectBox(image, 12, 10, 0, 0);
}

TEST(RasterImageSelection, InvertAndCopy) {
    RasterImage image(6, 4, 8, ImageFormat::Bmp);
    // Rows 0 and 1 are selected. Inversion leaves rows 2 and 3, so the box becomes 0, 2, 6, 4.
    image.SelectRect(0, 0, 6, 2);
    image.InvertSelection();
    EXPECT_FALSE(image.IsSelected(0, 0));
    EXPECT_TRUE(image.IsSelected(5, 3));
    // The box follows the inverted plane.
    ExpectBox(image, 0, 2, 6, 4);

    RasterImage copy(6, 4, 24, ImageFormat::Bmp);
    // Copying needs only equal width and height; the 24-bit target takes the 8-bit image's plane
    // and box.
    ASSERT_TRUE(copy.CopySelectionFrom(image));
    EXPECT_EQ(SelectionMap(copy), SelectionMap(image));
    ExpectBox(copy, 0, 2, 6, 4);
    RasterImage other(6, 5, 24, ImageFormat::Bmp);
    // A height of 5 against 4 refuses, and no plane is created on the refusing image.
    EXPECT_FALSE(other.CopySelectionFrom(image));
    EXPECT_FALSE(other.HasSelectionPlane());

    image.DeleteSelectionPlane();
    // With the plane deleted, every inside pixel counts as selected again.
    EXPECT_TRUE(image.IsSelected(0, 0));
}

TEST(RasterImageSelection, EllipseIsSymmetricAndInsideItsRectangle) {
    RasterImage image(13, 11, 8, ImageFormat::Bmp);
    image.SelectEllipse(0, 0, 12, 10);  // centre (6, 5), radii 6 and 5
    const std::string map = SelectionMap(image);
    // The radius endpoints (x 0 and 12 at y 5, y 0 and 10 at x 6) are left out. The centre column
    // reaches only y 1 and 9, and each row is mirrored about x 6.
    EXPECT_EQ(map,
              ".............\n"
              "......#......\n"
              "...#######...\n"
              "..#########..\n"
              ".###########.\n"
              ".###########.\n"
              ".###########.\n"
              "..#########..\n"
              "...#######...\n"
              "......#......\n"
              ".............\n");
    // The box records the rectangle passed in, not the smaller area actually selected.
    ExpectBox(image, 0, 0, 12, 10);

    RasterImage flat(5, 5, 8, ImageFormat::Bmp);
    flat.SelectEllipse(0, 2, 4, 3);  // a vertical radius of 0 selects nothing
    EXPECT_EQ(SelectionMap(flat).find('#'), std::string::npos);
}

TEST(RasterImageSelection, SquarePolygonSelectsEdgesAndInsideOnly) {
    RasterImage image(8, 8, 8, ImageFormat::Bmp);
    // Unlike SelectRect, polygon edges are inclusive: x and y 2..5 are all selected.
    const POINT square[4] = {{2, 2}, {5, 2}, {5, 5}, {2, 5}};
    image.SelectPolygon(square, 4);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(image.IsSelected(x, y), x >= 2 && x <= 5 && y >= 2 && y <= 5) << x << ", " << y;
        }
    }
    // The box is the edges' box widened by one pixel.
    ExpectBox(image, 1, 1, 7, 7);
}

TEST(RasterImageSelection, ConcavePolygonLeavesItsNotchUnselected) {
    RasterImage image(10, 9, 8, ImageFormat::Bmp);
    // A U shape, drawn with y counted in memory rows: the notch opens towards the top rows.
    const POINT shape[8] = {{1, 1}, {8, 1}, {8, 7}, {6, 7}, {6, 3}, {3, 3}, {3, 7}, {1, 7}};
    image.SelectPolygon(shape, 8);
    // The top line is y 8. Rows y 4..7 leave x 4..5 open between the inner edges at x 3 and 6. The
    // inner edge at y 3 is itself selected, so rows 1..3 are solid.
    EXPECT_EQ(SelectionMap(image),
              "..........\n"
              ".###..###.\n"
              ".###..###.\n"
              ".###..###.\n"
              ".###..###.\n"
              ".########.\n"
              ".########.\n"
              ".########.\n"
              "..........\n");
}

TEST(RasterImageSelection, PolygonsSeparatedByMinusOne) {
    RasterImage image(10, 4, 8, ImageFormat::Bmp);
    // The point (-1,0) ends the first square, x and y 0..2; the second covers x 6..8 and y 1..3,
    // each with its edges.
    const POINT shapes[9] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {-1, 0}, {6, 1}, {8, 1}, {8, 3}, {6, 3}};
    image.SelectPolygon(shapes, 9);
    EXPECT_EQ(SelectionMap(image),
              "......###.\n"
              "###...###.\n"
              "###...###.\n"
              "###.......\n");

    RasterImage few(5, 5, 8, ImageFormat::Bmp);
    // Two points cannot make a shape, so the call creates no plane at all.
    few.SelectPolygon(shapes, 2);
    EXPECT_FALSE(few.HasSelectionPlane());
}

TEST(RasterImageSelection, PolygonReachingFarOutsideStaysInsideTheImage) {
    RasterImage image(6, 6, 8, ImageFormat::Bmp);
    // The vertices sit near the int limits. The base at y 3 still crosses the whole image, so
    // (0,3) on it is selected while (0,2) below it is not.
    const POINT triangle[3] = {{-2000000000, 3}, {2000000000, 3}, {3, 2000000000}};
    image.SelectPolygon(triangle, 3);
    EXPECT_TRUE(image.IsSelected(0, 3));
    EXPECT_FALSE(image.IsSelected(0, 2));
}

}  // namespace
}  // namespace kelvara::test
