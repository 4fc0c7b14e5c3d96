// The player's picture types: sizes, rectangles and a 32-bit image, with the smooth scaling
// the frames are drawn with. The player links no toolkit, so it keeps its own.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvara {

struct PlayerSize {
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    PlayerSize Transposed() const { return {height, width}; }
    friend bool operator==(const PlayerSize&, const PlayerSize&) = default;
};

struct PlayerRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    PlayerSize Size() const { return {width, height}; }
    friend bool operator==(const PlayerRect&, const PlayerRect&) = default;
};

// 0xAARRGGBB, the alpha always 0xFF: photos and frames are opaque.
using PlayerPixel = std::uint32_t;

inline constexpr PlayerPixel MakePlayerPixel(int red, int green, int blue) {
    return 0xFF000000u | static_cast<PlayerPixel>(red) << 16 | static_cast<PlayerPixel>(green) << 8 |
           static_cast<PlayerPixel>(blue);
}
inline constexpr int PixelRed(PlayerPixel pixel) { return static_cast<int>(pixel >> 16 & 0xFF); }
inline constexpr int PixelGreen(PlayerPixel pixel) { return static_cast<int>(pixel >> 8 & 0xFF); }
inline constexpr int PixelBlue(PlayerPixel pixel) { return static_cast<int>(pixel & 0xFF); }

inline constexpr PlayerPixel kBlackPlayerPixel = MakePlayerPixel(0, 0, 0);

// Rows of pixels, top first; null when empty.
class PlayerImage {
public:
    PlayerImage() = default;
    PlayerImage(int width, int height, PlayerPixel fill = kBlackPlayerPixel);

    bool IsNull() const { return width_ <= 0 || height_ <= 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    PlayerSize Size() const { return {width_, height_}; }

    PlayerPixel At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    PlayerPixel* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const PlayerPixel* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

    // Copies `source` with its top left corner at (x, y), clipped to this image.
    void Draw(const PlayerImage& source, int x, int y);
    // Turned a quarter to the right (clockwise) or left, half a turn, or mirrored.
    PlayerImage TurnedRight() const;
    PlayerImage TurnedLeft() const;
    PlayerImage TurnedHalf() const;
    PlayerImage Mirrored() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<PlayerPixel> pixels_;
};

// The image scaled to `size` by area averaging where it shrinks and by interpolation between
// pixel centres where it grows, in the fixed-point steps of Qt's smooth scaling, which the
// player drew with before it left Qt, so frames keep their pixels. A null image or an empty
// size gives a null image.
PlayerImage ScaleSmooth(const PlayerImage& image, PlayerSize size);

}  // namespace kelvara
