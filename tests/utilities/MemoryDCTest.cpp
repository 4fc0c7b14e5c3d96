#include "utilities/draw/MemoryDC.h"

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kGreen = MakeColorRef(0, 255, 0);
constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);

// The device context a window would paint through: its own 40 x 30 picture, white.
struct Target {
    Target() : bitmap(CreateCompatibleBitmap(dc, 40, 30)) {
        dc.SelectBitmap(&bitmap);
        dc.FillRect(RECT{0, 0, 40, 30}, kWhite);
    }
    COLORREF At(int x, int y) const { return ToColorRef(bitmap.Image().pixel(x, y)); }
    // Every pixel inside the rectangle is red, every other one white.
    void ExpectRedExactlyIn(const QRect& rect) const {
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (int x = 0; x < bitmap.Width(); ++x) {
                ASSERT_EQ(At(x, y), rect.contains(x, y) ? kRed : kWhite) << x << ", " << y;
            }
        }
    }
    DeviceContext dc;
    BitmapHandle bitmap;
};

TEST(MemoryDCTest, ThePictureReachesTheTargetOnlyWhenDestroyed) {
    Target target;
    const RECT area{10, 5, 30, 25};
    {
        MemoryDC memory(target.dc, &area);
        EXPECT_TRUE(memory.IsOffScreen());
        EXPECT_EQ(memory.Bitmap().Width(), 20);
        EXPECT_EQ(memory.Bitmap().Height(), 20);
        EXPECT_TRUE(memory.FillRect(RECT{0, 0, 15, 15}, kRed));  // the target's coordinates
        EXPECT_EQ(memory.GetPixel(12, 7), kRed);
        EXPECT_EQ(target.At(12, 7), kWhite) << "nothing reaches the target before the end";
    }
    target.ExpectRedExactlyIn(QRect(10, 5, 5, 10));
}

TEST(MemoryDCTest, TheAreaStartsInTheTargetsBackgroundColour) {
    Target target;
    target.dc.SetBkColor(kGreen);
    const RECT area{0, 0, 8, 8};
    { MemoryDC memory(target.dc, &area); }
    EXPECT_EQ(target.At(0, 0), kGreen);
    EXPECT_EQ(target.At(7, 7), kGreen);
    EXPECT_EQ(target.At(8, 8), kWhite);
}

TEST(MemoryDCTest, WithoutAnAreaItCoversTheTargetsClipBox) {
    Target target;
    const RECT invalid{5, 6, 15, 12};
    target.dc.SetClipRect(&invalid);
    {
        MemoryDC memory(target.dc);
        EXPECT_EQ(memory.Area().left, 5);
        EXPECT_EQ(memory.Area().top, 6);
        EXPECT_EQ(memory.Area().right, 15);
        EXPECT_EQ(memory.Area().bottom, 12);
        memory.FillRect(RECT{0, 0, 40, 30}, kRed);
    }
    target.dc.SetClipRect(nullptr);
    target.ExpectRedExactlyIn(QRect(5, 6, 10, 6));
}

TEST(MemoryDCTest, AScrolledTargetReceivesThePictureAtItsLogicalPlace) {
    Target target;
    target.dc.SetWindowOrg(100, 50);
    const RECT area{110, 60, 120, 70};
    {
        MemoryDC memory(target.dc, &area);
        memory.SetPixel(111, 61, kBlue);
    }
    EXPECT_EQ(target.At(11, 11), kBlue);
    EXPECT_EQ(target.At(10, 10), kWhite);
    EXPECT_EQ(target.At(20, 20), kWhite);
}

TEST(MemoryDCTest, TextDrawnThroughItKeepsItsOwnDefaults) {
    Target target;
    target.dc.SetTextColor(kRed);
    const RECT area{0, 0, 40, 30};
    MemoryDC memory(target.dc, &area);
    EXPECT_EQ(memory.GetTextColor(), 0x000000u);
    RECT measured{0, 0, 0, 0};
    EXPECT_GT(memory.DrawText("Kelvara", measured, DT_CALCRECT), 0);
    EXPECT_GT(measured.Width(), 0);
}

TEST(MemoryDCTest, OnAPrinterItDrawsStraightOntoTheTarget) {
    Target target;
    target.dc.SetPrinting(true);
    const RECT area{0, 0, 20, 20};
    {
        MemoryDC memory(target.dc, &area);
        EXPECT_FALSE(memory.IsOffScreen());
        EXPECT_TRUE(memory.Bitmap().IsNull());
        memory.SetPixel(3, 3, kRed);
        EXPECT_EQ(target.At(3, 3), kRed) << "drawing reaches the target at once";
        target.dc.SetPixel(4, 4, kBlue);
    }
    EXPECT_EQ(target.At(4, 4), kBlue) << "the end copies nothing over the target";
}

TEST(MemoryDCTest, AnEmptyAreaDrawsAndCopiesNothing) {
    Target target;
    const RECT inverted{20, 20, 10, 10};
    {
        MemoryDC memory(target.dc, &inverted);
        EXPECT_TRUE(memory.Bitmap().IsNull());
        EXPECT_FALSE(memory.FillRect(RECT{0, 0, 40, 30}, kRed));
    }
    EXPECT_EQ(target.At(15, 15), kWhite);
}

}  // namespace
}  // namespace kelvara::test
