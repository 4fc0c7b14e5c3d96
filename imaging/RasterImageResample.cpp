// Resampling: nearest neighbour, bilinear interpolation, and the area average (box filter) that
// every smooth reduction of a 24-bit photo goes through.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/BoxFilter.h"
#include "imaging/PixelMath.h"
#include "imaging/PixelRegion.h"
#include "imaging/RasterImage.h"

namespace kelvara {
namespace {

// Weights of the box filter are in thousandths of a source pixel.
constexpr std::int64_t kUnit = 1000;
constexpr int kRowsBetweenPauses = 5000;

struct Resampling {
    RasterImage& source;
    RasterImage& result;
    float xScale;
    float yScale;
    std::uint32_t pauseMs;  // nearest path only: pause after every kRowsBetweenPauses rows
};

// The source pixel of output index i: the product in single precision, truncated. The clamp
// never changes a result (the product stays below the limit); it only guards the row pointers.
int SourceIndex(int i, float scale, int limit) {
    const int index = static_cast<int>(static_cast<float>(i) * scale);
    return std::min(index, limit - 1);
}

std::vector<int> SourceIndices(int count, float scale, int limit) {
    std::vector<int> indices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) indices[static_cast<std::size_t>(i)] = SourceIndex(i, scale, limit);
    return indices;
}

// ---- Nearest neighbour ------------------------------------------------------------------------

void PauseEveryFewRows(const Resampling& job, int row) {
    if (job.pauseMs > 0 && (row + 1) % kRowsBetweenPauses == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(job.pauseMs));
    }
}

// A set cancel flag stops each pass before the next row.
void FillNearestRgb(const Resampling& job) {
    const int width = job.result.Width();
    const int height = job.result.Height();
    std::vector<int> columns = SourceIndices(width, job.xScale, job.source.Width());
    for (int& column : columns) column *= 3;
    for (int y = 0; y < height; ++y) {
        if (ReportRowAndCheckCancel(job.source, y, height)) return;
        const std::uint8_t* in = job.source.Row(SourceIndex(y, job.yScale, job.source.Height()));
        std::uint8_t* out = job.result.Row(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const std::uint8_t* pixel = in + columns[static_cast<std::size_t>(x)];
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
        PauseEveryFewRows(job, y);
    }
}

// Writing a colour into a paletted image stores the first entry equal to it; mapping each
// index once through that rule gives the same pixels as a colour copy per pixel.
void FillNearestPaletted(const Resampling& job) {
    const int width = job.result.Width();
    const int height = job.result.Height();
    std::uint8_t remap[256] = {};
    const int entries = static_cast<int>(std::min<std::uint32_t>(job.result.PaletteCount(), 256));
    for (int i = 0; i < entries; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        remap[i] = job.result.NearestPaletteIndex(job.result.GetPaletteQuad(index));
    }
    const std::vector<int> columns = SourceIndices(width, job.xScale, job.source.Width());
    const bool byteIndices = job.source.BitsPerPixel() == 8;
    for (int y = 0; y < height; ++y) {
        if (ReportRowAndCheckCancel(job.source, y, height)) return;
        const int sourceY = SourceIndex(y, job.yScale, job.source.Height());
        if (byteIndices) {
            const std::uint8_t* in = job.source.Row(sourceY);
            std::uint8_t* out = job.result.Row(y);
            for (int x = 0; x < width; ++x) out[x] = remap[in[columns[static_cast<std::size_t>(x)]]];
        } else {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t index = job.source.IndexAt(columns[static_cast<std::size_t>(x)], sourceY);
                job.result.SetIndexAt(x, y, remap[index]);
            }
        }
        PauseEveryFewRows(job, y);
    }
}

// ---- Bilinear interpolation -------------------------------------------------------------------

struct InterpolationStep {
    int near;        // lower source index
    int far;         // next source index, clamped to the last one
    float fraction;  // position between them
};

InterpolationStep StepAt(int i, float scale, int limit) {
    const float position = static_cast<float>(i) * scale;
    InterpolationStep step;
    step.near = std::min(static_cast<int>(position), limit - 1);
    step.far = std::min(step.near + 1, limit - 1);
    step.fraction = position - static_cast<float>(step.near);
    return step;
}

// near x (1 - t) + far x t in single precision, the one step of every interpolation below.
float Between(float near, float far, float t) { return near * (1.0f - t) + far * t; }

std::uint8_t Truncated(float value) { return ClampToByte(static_cast<std::int64_t>(value)); }

std::uint8_t Interpolate(int c00, int c10, int c01, int c11, float tx, float ty) {
    const float left = Between(static_cast<float>(c00), static_cast<float>(c01), ty);
    const float right = Between(static_cast<float>(c10), static_cast<float>(c11), ty);
    return Truncated(Between(left, right, tx));
}

std::vector<InterpolationStep> ColumnSteps(const Resampling& job) {
    std::vector<InterpolationStep> steps(static_cast<std::size_t>(job.result.Width()));
    for (int x = 0; x < job.result.Width(); ++x) {
        steps[static_cast<std::size_t>(x)] = StepAt(x, job.xScale, job.source.Width());
    }
    return steps;
}

// Rows of 24-bit pixels (three channels) or of grey levels (one channel), in two passes per
// output row: the two source rows are blended by the row's fraction, byte by byte (a plain
// loop), then each output pixel blends the two columns it falls between. The float steps are
// those of Interpolate, in the same order, so the bytes are the same. A grey-level picture
// gives the paletted path's result: its three equal channels interpolate alike, and the
// nearest ramp entry of the grey they give is that grey's own level.
template <int Channels>
void FillBilinearRows(const Resampling& job) {
    const int width = job.result.Width();
    const int height = job.result.Height();
    const std::vector<InterpolationStep> columns = ColumnSteps(job);
    // Whole scales (halving, say) put every output pixel on a source pixel: with both fractions
    // 0 the blends give that pixel exactly (c x 1 + d x 0 = c), so it is copied.
    const bool columnsOnPixels = std::all_of(columns.begin(), columns.end(),
                                             [](const InterpolationStep& step) { return step.fraction == 0.0f; });
    const std::size_t rowBytes = static_cast<std::size_t>(job.source.Width()) * Channels;
    std::vector<float> blended(rowBytes);
    for (int y = 0; y < height; ++y) {
        if (ReportRowAndCheckCancel(job.source, y, height)) return;
        const InterpolationStep row = StepAt(y, job.yScale, job.source.Height());
        const std::uint8_t* lower = job.source.Row(row.near);
        std::uint8_t* out = job.result.Row(y);
        if (columnsOnPixels && row.fraction == 0.0f) {
            for (int x = 0; x < width; ++x, out += Channels) {
                const std::uint8_t* pixel = lower + Channels * columns[static_cast<std::size_t>(x)].near;
                for (int c = 0; c < Channels; ++c) out[c] = pixel[c];
            }
            continue;
        }
        const std::uint8_t* upper = job.source.Row(row.far);
        float* blend = blended.data();
        for (std::size_t i = 0; i < rowBytes; ++i) {
            blend[i] = Between(static_cast<float>(lower[i]), static_cast<float>(upper[i]), row.fraction);
        }
        for (int x = 0; x < width; ++x, out += Channels) {
            const InterpolationStep& column = columns[static_cast<std::size_t>(x)];
            const float* left = blend + Channels * column.near;
            const float* right = blend + Channels * column.far;
            for (int c = 0; c < Channels; ++c) out[c] = Truncated(Between(left[c], right[c], column.fraction));
        }
    }
}

void FillBilinearPaletted(const Resampling& job) {
    const int width = job.result.Width();
    const int height = job.result.Height();
    const RasterImage& source = job.source;
    const std::vector<InterpolationStep> columns = ColumnSteps(job);
    for (int y = 0; y < height; ++y) {
        if (ReportRowAndCheckCancel(job.source, y, height)) return;
        const InterpolationStep row = StepAt(y, job.yScale, source.Height());
        for (int x = 0; x < width; ++x) {
            const InterpolationStep& column = columns[static_cast<std::size_t>(x)];
            const RGBQUAD c00 = source.GetPaletteQuad(source.IndexAt(column.near, row.near));
            const RGBQUAD c10 = source.GetPaletteQuad(source.IndexAt(column.far, row.near));
            const RGBQUAD c01 = source.GetPaletteQuad(source.IndexAt(column.near, row.far));
            const RGBQUAD c11 = source.GetPaletteQuad(source.IndexAt(column.far, row.far));
            const float tx = column.fraction;
            const float ty = row.fraction;
            const std::uint8_t red = Interpolate(c00.rgbRed, c10.rgbRed, c01.rgbRed, c11.rgbRed, tx, ty);
            const std::uint8_t green =
                Interpolate(c00.rgbGreen, c10.rgbGreen, c01.rgbGreen, c11.rgbGreen, tx, ty);
            const std::uint8_t blue = Interpolate(c00.rgbBlue, c10.rgbBlue, c01.rgbBlue, c11.rgbBlue, tx, ty);
            job.result.SetColorRefAt(x, y, MakeColorRef(red, green, blue));
        }
    }
}

// ---- Box filter (area average) ----------------------------------------------------------------

// Where output cell n ends: the source pixel that straddles its far edge and the thousandths
// of that pixel lying beyond the edge (they belong to the next cell).
struct CellEdge {
    int pixel;
    std::int64_t beyond;
};

// Each edge is computed from its index, (n + 1) x scale - 1, instead of by repeated additions,
// which drift on wide images. The last edge is clamped onto the last source pixel and every
// edge gets a pixel of its own, so each of the `cells` cells is finished exactly once.
std::vector<CellEdge> CellEdges(int sourceLength, int cells, float scale) {
    std::vector<CellEdge> edges(static_cast<std::size_t>(cells));
    int previous = -1;
    for (int n = 0; n < cells; ++n) {
        float edge = static_cast<float>(n + 1) * scale - 1.0f;
        if (n == cells - 1) edge = std::min(edge, static_cast<float>(sourceLength - 1));
        int pixel = static_cast<int>(std::ceil(edge));
        pixel = std::max(pixel, previous + 1);
        pixel = std::min(pixel, sourceLength - (cells - n));
        const auto beyond = static_cast<std::int64_t>((static_cast<float>(pixel) - edge) * 1000.0f);
        edges[static_cast<std::size_t>(n)] = CellEdge{pixel, std::clamp<std::int64_t>(beyond, 0, kUnit)};
        previous = pixel;
    }
    return edges;
}

struct ChannelSums {
    std::int64_t blue = 0;
    std::int64_t green = 0;
    std::int64_t red = 0;
};

// Sums the channels of pixels [from, to) of a row of bytes or of per-column sums.
template <typename Value>
ChannelSums SumRun(const Value* row, int from, int to) {
    std::int64_t blue = 0, green = 0, red = 0;
    for (const Value* pixel = row + 3 * from; pixel < row + 3 * to; pixel += 3) {
        blue += pixel[0];
        green += pixel[1];
        red += pixel[2];
    }
    return ChannelSums{blue, green, red};
}

void AddWeighted(std::int64_t* accumulator, const ChannelSums& sums, std::int64_t weight) {
    accumulator[0] += weight * sums.blue;
    accumulator[1] += weight * sums.green;
    accumulator[2] += weight * sums.red;
}

// The area of an output cell in thousandths, as the product of the scales in single precision.
std::int64_t BoxArea(float xScale, float yScale) { return static_cast<std::int64_t>(1000.0f * xScale * yScale); }

// The output level of a cell: sum / area, truncated and at most 255. A division per output
// channel would dominate a reduction, so it is a multiplication by the reciprocal rounded up,
// 2^shift / area, keeping the high bits: exact for every sum below 2^kSumBits (Granlund and
// Montgomery, "Division by invariant integers using multiplication").
class AreaDivider {
public:
    // Both scales exceed 1 where the box filter runs, so the area is at least 1000.
    explicit AreaDivider(std::int64_t area)
        : area_(std::max<std::int64_t>(area, 2)),
          saturated_(256 * area_),
          // At least 64, so that only the high half of the product is shifted.
          shift_(std::max(64, kSumBits + static_cast<int>(std::bit_width(static_cast<std::uint64_t>(area_ - 1))))),
          magic_(static_cast<std::uint64_t>(((static_cast<unsigned __int128>(1) << shift_) + (area_ - 1)) /
                                            static_cast<unsigned __int128>(area_))) {}

    std::uint8_t Level(std::int64_t sum) const {
        if (sum >= saturated_) return 255;
        const auto high = static_cast<std::uint64_t>(
            (static_cast<unsigned __int128>(static_cast<std::uint64_t>(sum)) * magic_) >> 64);
        return static_cast<std::uint8_t>(high >> (shift_ - 64));
    }

private:
    // Only sums below 256 x area are divided; the largest area, 1000 x 65535 x 65535, keeps
    // them below 2^51, and the reciprocal of any area of at least 2 then fits 64 bits.
    static constexpr int kSumBits = 52;

    std::int64_t area_;
    std::int64_t saturated_;
    int shift_;
    std::uint64_t magic_;
};

// The area average in fixed point: weights in thousandths of a source pixel, 64-bit sums.
// Source rows wholly inside an output row weigh alike, so they are first added up per source
// column (a plain loop over bytes) and spread over the output columns once per output row;
// only a row that straddles an output-row edge is weighed pixel by pixel.
class BoxFilter {
public:
    BoxFilter(const RasterImage& source, RasterImage& result, float xScale, float yScale)
        : source_(source),
          result_(result),
          width_(source.Width()),
          columns_(CellEdges(source.Width(), result.Width(), xScale)),
          rows_(CellEdges(source.Height(), result.Height(), yScale)),
          columnSums_(static_cast<std::size_t>(width_) * 3, 0),
          current_((columns_.size() + 1) * 3, 0),
          next_((columns_.size() + 1) * 3, 0),
          area_(BoxArea(xScale, yScale)) {}

    void Run() {
        std::size_t outputRow = 0;
        for (int y = 0; y < source_.Height(); ++y) {
            const std::uint8_t* row = source_.Row(y);
            if (outputRow == rows_.size() || rows_[outputRow].pixel != y) {
                AddToColumnSums(row);
                continue;
            }
            std::uint8_t* out = result_.Row(static_cast<int>(outputRow));
            const std::int64_t dy = rows_[outputRow].beyond;
            if (dy == 0) {
                // Nothing of this row belongs to the next output row: it weighs like the others.
                AddToColumnSums(row);
                SpreadColumnSums();
                EmitAndClear(out);
            } else {
                SpreadColumnSums();
                FinishRow(row, dy, out);
            }
            ++outputRow;
        }
    }

private:
    void AddToColumnSums(const std::uint8_t* row) {
        std::uint32_t* sums = columnSums_.data();
        const std::size_t count = columnSums_.size();
        for (std::size_t i = 0; i < count; ++i) sums[i] += row[i];
    }

    // Adds the rows gathered in the column sums to the current output row, as whole pixels.
    void SpreadColumnSums() {
        const std::uint32_t* sums = columnSums_.data();
        std::int64_t* cell = current_.data();
        int x = 0;
        for (const CellEdge& edge : columns_) {
            const std::int64_t dx = edge.beyond;
            AddWeighted(cell, SumRun(sums, x, dx == 0 ? edge.pixel + 1 : edge.pixel), kUnit);
            if (dx != 0) {
                const std::uint32_t* pixel = sums + 3 * edge.pixel;
                for (int c = 0; c < 3; ++c) {
                    cell[c] += (kUnit - dx) * pixel[c];
                    cell[c + 3] += dx * pixel[c];
                }
            }
            x = edge.pixel + 1;
            cell += 3;
        }
        AddWeighted(cell, SumRun(sums, x, width_), kUnit);
        std::fill(columnSums_.begin(), columnSums_.end(), 0);
    }

    void EmitAndClear(std::uint8_t* out) {
        const std::size_t count = columns_.size() * 3;
        for (std::size_t k = 0; k < count; ++k) out[k] = area_.Level(current_[k]);
        std::fill(current_.begin(), current_.end(), 0);
    }

    // A source row straddling the edge of the current output row: its lower share completes
    // the current sums, which are emitted; its upper share starts the sums of the next row.
    void FinishRow(const std::uint8_t* row, std::int64_t dy, std::uint8_t* out) {
        std::int64_t* cell = current_.data();
        std::int64_t* below = next_.data();
        int x = 0;
        for (const CellEdge& edge : columns_) {
            const std::int64_t dx = edge.beyond;
            // With nothing beyond the column edge the straddling pixel weighs like the run's
            // pixels (the fixed-point terms below reduce to exactly that).
            const ChannelSums run = SumRun(row, x, dx == 0 ? edge.pixel + 1 : edge.pixel);
            AddWeighted(cell, run, kUnit - dy);
            AddWeighted(below, run, dy);
            const std::uint8_t* pixel = row + 3 * edge.pixel;
            for (int c = 0; c < 3; ++c) {
                const std::int64_t s = pixel[c];
                if (dx != 0) cell[c] += (kUnit - dy) * (kUnit - dx) * s / kUnit;
                out[c] = area_.Level(cell[c]);
                if (dx != 0) {
                    below[c] += s * (dy * (kUnit - dx)) / kUnit;
                    cell[c + 3] += (kUnit - dy) * dx * s / kUnit;
                }
                // An assignment: this starts the next column's share of the row below.
                below[c + 3] = dy * dx * s / kUnit;
            }
            x = edge.pixel + 1;
            cell += 3;
            below += 3;
            out += 3;
        }
        const ChannelSums tail = SumRun(row, x, width_);
        AddWeighted(cell, tail, kUnit - dy);
        AddWeighted(below, tail, dy);
        current_.swap(next_);
        std::fill_n(next_.begin(), 3, 0);
    }

    const RasterImage& source_;
    RasterImage& result_;
    int width_;
    std::vector<CellEdge> columns_;
    std::vector<CellEdge> rows_;
    // Per source column and channel; at most yScale rows of 255 each, far below 2^32.
    std::vector<std::uint32_t> columnSums_;
    // One spare cell at the end takes the share beyond the last column edge.
    std::vector<std::int64_t> current_;
    std::vector<std::int64_t> next_;
    AreaDivider area_;
};

// ---- Box filter by whole factors ----------------------------------------------------------------

// With kx x ky source pixels per cell every cell edge falls on a pixel edge, so no weight is
// split, each cell sums 1000 x its block, and the area is 1000 x kx x ky: the level is the
// truncated mean of the block. Blocks of at most 2^16 pixels keep the area exact in single
// precision and every block sum below 2^24.
constexpr int kBlockSumBits = 24;
constexpr std::int64_t kMaxBlockPixels = std::int64_t{1} << 16;

// The whole factor by which `length` shrinks to `cells`, or 0 where there is none.
int WholeFactor(int length, int cells) { return length % cells == 0 ? length / cells : 0; }

// floor(sum / pixels) for sums below 2^kBlockSumBits as a multiplication by the reciprocal
// rounded up, 2^shift / pixels (Granlund and Montgomery); the product fits 64 bits.
class BlockDivider {
public:
    explicit BlockDivider(std::uint32_t pixels)
        : shift_(kBlockSumBits + static_cast<int>(std::bit_width(pixels - 1))),
          magic_(((std::uint64_t{1} << shift_) + pixels - 1) / pixels) {}

    void Divide(const std::uint32_t* sums, std::size_t count, std::uint8_t* out) const {
        const std::uint64_t magic = magic_;
        const int shift = shift_;
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((sums[i] * magic) >> shift);
    }

private:
    int shift_;
    std::uint64_t magic_;
};

// Adds `rows` source rows from `first` up per byte; the first one is stored, not added.
template <typename Sum>
void SumRows(const RasterImage& source, int first, int rows, Sum* sums, std::size_t count) {
    const std::uint8_t* row = source.Row(first);
    for (std::size_t i = 0; i < count; ++i) sums[i] = row[i];
    for (int y = first + 1; y < first + rows; ++y) {
        row = source.Row(y);
        for (std::size_t i = 0; i < count; ++i) sums[i] = static_cast<Sum>(sums[i] + row[i]);
    }
}

// Adds each run of kx column sums per channel; a fixed factor lets the compiler unroll it.
template <int FixedFactor, typename Sum>
void SumBlocks(const Sum* sums, int cells, int kx, std::uint32_t* blocks) {
    const int factor = FixedFactor != 0 ? FixedFactor : kx;
    for (int n = 0; n < cells; ++n, blocks += 3) {
        std::uint32_t blue = 0, green = 0, red = 0;
        for (int j = 0; j < factor; ++j, sums += 3) {
            blue += sums[0];
            green += sums[1];
            red += sums[2];
        }
        blocks[0] = blue;
        blocks[1] = green;
        blocks[2] = red;
    }
}

// Halving both sides, the batch's usual case: the mean of the 2 x 2 block at every byte of a
// row pair is a vector loop over bytes (it also computes the means of blocks that straddle two
// cells, which are dropped), then every other pixel is kept.
void FillHalves(const RasterImage& source, RasterImage& result) {
    const auto count = static_cast<std::size_t>(source.Width()) * 3 - 3;
    const int cells = result.Width();
    std::vector<std::uint8_t> means(count);
    for (int row = 0; row < result.Height(); ++row) {
        const std::uint8_t* lower = source.Row(2 * row);
        const std::uint8_t* upper = source.Row(2 * row + 1);
        std::uint8_t* mean = means.data();
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned sum = unsigned{lower[i]} + lower[i + 3] + upper[i] + upper[i + 3];
            mean[i] = static_cast<std::uint8_t>(sum >> 2);
        }
        std::uint8_t* out = result.Row(row);
        // Four bytes at a time, the fourth overwritten by the next pixel; three for the last.
        for (int n = 0; n < cells - 1; ++n) std::memcpy(out + 3 * n, mean + 6 * n, 4);
        std::memcpy(out + 3 * (cells - 1), mean + 6 * (cells - 1), 3);
    }
}

template <typename Sum>
void FillWholeFactors(const RasterImage& source, RasterImage& result, int kx, int ky) {
    const auto count = static_cast<std::size_t>(source.Width()) * 3;
    const int cells = result.Width();
    std::vector<Sum> columnSums(count);
    std::vector<std::uint32_t> blockSums(static_cast<std::size_t>(cells) * 3);
    const BlockDivider divider(static_cast<std::uint32_t>(kx * ky));
    for (int row = 0; row < result.Height(); ++row) {
        SumRows(source, row * ky, ky, columnSums.data(), count);
        switch (kx) {
            case 2: SumBlocks<2>(columnSums.data(), cells, kx, blockSums.data()); break;
            case 3: SumBlocks<3>(columnSums.data(), cells, kx, blockSums.data()); break;
            case 4: SumBlocks<4>(columnSums.data(), cells, kx, blockSums.data()); break;
            default: SumBlocks<0>(columnSums.data(), cells, kx, blockSums.data()); break;
        }
        divider.Divide(blockSums.data(), blockSums.size(), result.Row(row));
    }
}

}  // namespace

namespace detail {

void BoxFilterGeneral(const RasterImage& source, RasterImage& result, float xScale, float yScale) {
    BoxFilter(source, result, xScale, yScale).Run();
}

bool BoxFilterWholeFactors(const RasterImage& source, RasterImage& result) {
    const int kx = WholeFactor(source.Width(), result.Width());
    const int ky = WholeFactor(source.Height(), result.Height());
    if (kx < 2 || ky < 2 || std::int64_t{kx} * ky > kMaxBlockPixels) return false;
    if (BoxArea(static_cast<float>(kx), static_cast<float>(ky)) != kUnit * kx * ky) return false;
    // Rows of at most 257 x 255 fit 16 bits, twice as many per vector as 32.
    if (kx == 2 && ky == 2) {
        FillHalves(source, result);
    } else if (ky <= 257) {
        FillWholeFactors<std::uint16_t>(source, result, kx, ky);
    } else {
        FillWholeFactors<std::uint32_t>(source, result, kx, ky);
    }
    return true;
}

}  // namespace detail

namespace {

// ---- The frame --------------------------------------------------------------------------------

void FillPixels(const Resampling& job, RescaleMode mode) {
    const bool trueColor = job.source.BitsPerPixel() == 24;
    const bool shrinksBoth =
        job.source.Width() > job.result.Width() && job.source.Height() > job.result.Height();
    if (mode != RescaleMode::Smooth) {
        if (trueColor) {
            FillNearestRgb(job);
        } else {
            FillNearestPaletted(job);
        }
    } else if (trueColor && shrinksBoth) {
        if (!detail::BoxFilterWholeFactors(job.source, job.result)) {
            detail::BoxFilterGeneral(job.source, job.result, job.xScale, job.yScale);
        }
    } else if (trueColor) {
        FillBilinearRows<3>(job);
    } else if (job.source.HoldsGrayLevels()) {
        FillBilinearRows<1>(job);
    } else {
        FillBilinearPaletted(job);
    }
}

bool FillAlphaNearest(const Resampling& job) {
    if (!job.result.CreateAlphaPlane()) return false;
    const int width = job.result.Width();
    const int sourceWidth = job.source.Width();
    const std::vector<int> columns = SourceIndices(width, job.xScale, sourceWidth);
    const std::uint8_t* in = job.source.AlphaPlane();
    std::uint8_t* out = job.result.AlphaPlane();
    for (int y = 0; y < job.result.Height(); ++y) {
        const std::uint8_t* sourceRow =
            in + std::int64_t{SourceIndex(y, job.yScale, job.source.Height())} * sourceWidth;
        for (int x = 0; x < width; ++x) *out++ = sourceRow[columns[static_cast<std::size_t>(x)]];
    }
    return true;
}

bool ResampleImage(RasterImage& image, int newWidth, int newHeight, RescaleMode mode, std::uint32_t pauseMs) {
    if (newWidth <= 0 || newHeight <= 0 || newWidth > kMaxImageDimension || newHeight > kMaxImageDimension) {
        return false;
    }
    if (!image.HasPixels() || image.Width() <= 0 || image.Height() <= 0) return false;

    const auto xScale = static_cast<float>(static_cast<double>(image.Width()) / newWidth);
    const auto yScale = static_cast<float>(static_cast<double>(image.Height()) / newHeight);

    RasterImage result(ImageFormat::Bmp);
    result.CopyAttributesFrom(image);
    if (result.Allocate(newWidth, newHeight, image.BitsPerPixel(), image.Format()) == nullptr) return false;
    if (image.PaletteBytes() > 0) {
        std::memcpy(result.PaletteData(), image.PaletteData(),
                    std::min(image.PaletteBytes(), result.PaletteBytes()));
    }

    // Row padding, and the rows a cancelled pass does not reach, hold no stray bytes.
    ZeroPixelBlock(result);
    const Resampling job{image, result, xScale, yScale, pauseMs};
    FillPixels(job, mode);
    if (image.HasAlphaPlane() && !FillAlphaNearest(job)) return false;

    image.TakeOver(result);
    return true;
}

}  // namespace

bool RasterImage::Rescale(int newWidth, int newHeight, RescaleMode mode) {
    return ResampleImage(*this, newWidth, newHeight, mode, 0);
}

bool RasterImage::RescalePaced(int newWidth, int newHeight, RescaleMode mode, std::uint32_t sleepMs) {
    if (HasPixels() && newWidth == Width() && newHeight == Height()) return true;
    return ResampleImage(*this, newWidth, newHeight, mode, sleepMs);
}

}  // namespace kelvara
