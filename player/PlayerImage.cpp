#include "player/PlayerImage.h"

#include <algorithm>

namespace kelvara {

PlayerImage::PlayerImage(int width, int height, PlayerPixel fill)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

void PlayerImage::Draw(const PlayerImage& source, int x, int y) {
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(width_, x + source.Width()), bottom = std::min(height_, y + source.Height());
    for (int row = top; row < bottom; ++row)
        std::copy(source.Row(row - y) + (left - x), source.Row(row - y) + (right - x), Row(row) + left);
}

namespace {

// `image` with each pixel moved to where `place(x, y)` says, into a `width` x `height` image.
template <typename Place>
PlayerImage Rearranged(const PlayerImage& image, int width, int height, Place place) {
    PlayerImage result(width, height);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const auto [toX, toY] = place(x, y);
            result.Row(toY)[toX] = image.At(x, y);
        }
    return result;
}

}  // namespace

PlayerImage PlayerImage::TurnedRight() const {
    return Rearranged(*this, height_, width_, [this](int x, int y) { return std::pair(height_ - 1 - y, x); });
}

PlayerImage PlayerImage::TurnedLeft() const {
    return Rearranged(*this, height_, width_, [this](int x, int y) { return std::pair(y, width_ - 1 - x); });
}

PlayerImage PlayerImage::TurnedHalf() const {
    return Rearranged(*this, width_, height_,
                      [this](int x, int y) { return std::pair(width_ - 1 - x, height_ - 1 - y); });
}

PlayerImage PlayerImage::Mirrored() const {
    return Rearranged(*this, width_, height_, [this](int x, int y) { return std::pair(width_ - 1 - x, y); });
}

namespace {

// One axis of the scaling: for each target position, the first source position it reads and
// its weight. Growing, the weight (0..255) is how far past that source pixel's centre the
// target's centre lies; shrinking, it is the share of the first source pixel in 1/16384 and
// `step` each whole source pixel's share.
struct AxisPlan {
    bool grows = false;
    int step = 0;
    std::vector<int> first;
    std::vector<int> weight;
};

AxisPlan PlanAxis(int source, int target) {
    AxisPlan plan;
    plan.grows = target >= source;
    plan.first.resize(static_cast<std::size_t>(target));
    plan.weight.resize(static_cast<std::size_t>(target));
    const std::int64_t increment = (static_cast<std::int64_t>(source) << 16) / target;
    std::int64_t position = plan.grows ? 0x8000LL * source / target - 0x8000 : 0;
    plan.step = plan.grows ? 0 : static_cast<int>(((static_cast<std::int64_t>(target) << 14) + source - 1) / source);
    for (int i = 0; i < target; ++i, position += increment) {
        const std::int64_t whole = position >> 16;
        plan.first[i] = static_cast<int>(std::max<std::int64_t>(0, whole));
        if (plan.grows)
            plan.weight[i] = whole < 0 || whole >= source - 1 ? 0 : static_cast<int>((position >> 8) & 0xFF);
        else
            plan.weight[i] = static_cast<int>(((0x10000 - (position & 0xFFFF)) * plan.step) >> 16);
    }
    return plan;
}

struct Channels {
    std::int64_t red = 0, green = 0, blue = 0;
};

Channels operator*(const Channels& c, std::int64_t factor) { return {c.red * factor, c.green * factor, c.blue * factor}; }
Channels operator+(const Channels& a, const Channels& b) { return {a.red + b.red, a.green + b.green, a.blue + b.blue}; }
Channels operator>>(const Channels& c, int shift) { return {c.red >> shift, c.green >> shift, c.blue >> shift}; }
Channels ChannelsOf(PlayerPixel pixel) { return {PixelRed(pixel), PixelGreen(pixel), PixelBlue(pixel)}; }

// The covered source pixels from `pixel` on, `stride` apart, summed by their shares (the first
// `share`, whole ones `step`, the last what is left of 1 << 14). Rounding may leave a share
// for a pixel past the last of the `available` ones; it is at most a few 1/16384 and dropped.
Channels SumShares(const PlayerPixel* pixel, int share, int step, std::ptrdiff_t stride, int available) {
    Channels sum = ChannelsOf(*pixel) * share;
    int left = (1 << 14) - share;
    for (; left > step && available > 1; left -= step, --available) {
        pixel += stride;
        sum = sum + ChannelsOf(*pixel) * step;
    }
    if (available <= 1) return sum;
    pixel += stride;
    return sum + ChannelsOf(*pixel) * left;
}

// Two pixels mixed, `weight` 0..255 of the second, truncated per channel.
Channels Mix(const Channels& a, const Channels& b, int weight) { return (a * (256 - weight) + b * weight) >> 8; }

PlayerPixel PixelOf(const Channels& c, int shift) {
    return MakePlayerPixel(static_cast<int>(c.red >> shift), static_cast<int>(c.green >> shift),
                           static_cast<int>(c.blue >> shift));
}

}  // namespace

PlayerImage ScaleSmooth(const PlayerImage& image, PlayerSize size) {
    if (image.IsNull() || size.IsEmpty()) return {};
    if (image.Size() == size) return image;
    const AxisPlan across = PlanAxis(image.Width(), size.width), down = PlanAxis(image.Height(), size.height);
    const std::ptrdiff_t stride = image.Width();
    PlayerImage result(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        PlayerPixel* out = result.Row(y);
        const PlayerPixel* row = image.Row(down.first[y]);
        const int yWeight = down.weight[y];
        for (int x = 0; x < size.width; ++x) {
            const PlayerPixel* pixel = row + across.first[x];
            const int xWeight = across.weight[x];
            // Source pixels from this one to the right edge, and rows to the bottom.
            const int columns = image.Width() - across.first[x], rows = image.Height() - down.first[y];
            if (across.grows && down.grows) {
                // Each column mixed down first, then the two columns across.
                const auto down256 = [&](const PlayerPixel* column) {
                    return yWeight > 0 ? Mix(ChannelsOf(column[0]), ChannelsOf(column[stride]), yWeight)
                                       : ChannelsOf(column[0]);
                };
                Channels mixed = down256(pixel);
                if (xWeight > 0) mixed = Mix(mixed, down256(pixel + 1), xWeight);
                out[x] = PixelOf(mixed, 0);
            } else if (!across.grows && !down.grows) {
                // Each covered row summed across, then the rows summed down.
                const auto rowSum = [&](const PlayerPixel* start) {
                    return SumShares(start, xWeight, across.step, 1, columns) >> 4;
                };
                Channels sum = rowSum(pixel) * yWeight;
                int left = (1 << 14) - yWeight, rowsLeft = rows;
                for (; left > down.step && rowsLeft > 1; left -= down.step, --rowsLeft) {
                    pixel += stride;
                    sum = sum + rowSum(pixel) * down.step;
                }
                if (rowsLeft > 1) sum = sum + rowSum(pixel + stride) * left;
                out[x] = PixelOf(sum, 24);
            } else if (across.grows) {
                // Summed down, then mixed with the next column's sum.
                Channels sum = SumShares(pixel, yWeight, down.step, stride, rows);
                if (xWeight > 0)
                    sum = (sum * (256 - xWeight) + SumShares(pixel + 1, yWeight, down.step, stride, rows) * xWeight) >> 8;
                out[x] = PixelOf(sum, 14);
            } else {
                Channels sum = SumShares(pixel, xWeight, across.step, 1, columns);
                if (yWeight > 0)
                    sum = (sum * (256 - yWeight) + SumShares(pixel + stride, xWeight, across.step, 1, columns) * yWeight) >> 8;
                out[x] = PixelOf(sum, 14);
            }
        }
    }
    return result;
}

}  // namespace kelvara
