// JPEG fixtures for the tests of quarter turns: a picture with the smooth areas, edges and
// fine detail of a photo, written by our own codec at a chosen quality, and the measures a
// turned file is judged by.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/JpegTransform.h"
#include "imaging/RasterImage.h"
#include "tests/imaging/LibjpegReference.h"
#include "tests/imaging/RgbTestImages.h"

namespace kelvara::test {

// Fills an allocated 24-bit image as a photo looks to JPEG: colours that change slowly, a
// fine texture in brightness, and a hard-edged bright disc.
inline void FillPhotoLike(RasterImage& picture) {
    const int width = picture.Width();
    const int height = picture.Height();
    FillRgb(picture, [&](int x, int y) {
        const int dx = x - width / 3;
        const int dy = y - height / 2;
        const bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
        const double light = 10 * std::sin(x * 0.9) * std::cos(y * 0.7) + (disc ? 50 : 0);
        const auto level = [&](double base) { return static_cast<std::uint8_t>(std::clamp(base + light, 0.0, 255.0)); };
        return Bgr(level(110 + 20 * std::sin((x + y) / 25.0)), level(120 + 30 * std::cos(y / 15.0)),
                   level(128 + 40 * std::sin(x / 20.0)));
    });
}

inline std::string EncodeJpeg(RasterImage& picture, int quality) {
    picture.SetCompressionQuality(static_cast<std::uint8_t>(quality));
    ImageStream stream(StreamKind::Memory);
    stream.Open(nullptr, "wb");
    EXPECT_TRUE(picture.EncodeStream(&stream, ImageFormat::Jpeg)) << picture.ErrorText();
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.UsedSize()));
}

// The photo-like picture of that size as our codec writes it at `quality`.
inline std::string PhotoLikeJpeg(int width, int height, int quality) {
    RasterImage picture(width, height, 24, ImageFormat::Bmp);
    FillPhotoLike(picture);
    return EncodeJpeg(picture, quality);
}

inline std::unique_ptr<RasterImage> DecodedJpeg(const std::string& bytes) {
    auto picture = std::make_unique<RasterImage>(ImageFormat::Jpeg);
    EXPECT_TRUE(picture->DecodeMemory(bytes.data(), static_cast<std::int64_t>(bytes.size()), ImageFormat::Jpeg))
        << picture->ErrorText();
    return picture;
}

inline TurnedJpeg TurnJpegBytes(const std::string& bytes, QuarterTurn turn) {
    return TurnJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), turn);
}

// The mean difference per sample of two pictures of one size and depth (-1 when they differ).
inline double MeanDifference(const RasterImage& a, const RasterImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return -1;
    const int rowBytes = a.Width() * a.BitsPerPixel() / 8;
    std::int64_t total = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const std::uint8_t* rowA = a.Row(y);
        const std::uint8_t* rowB = b.Row(y);
        for (int i = 0; i < rowBytes; ++i) total += std::abs(rowA[i] - rowB[i]);
    }
    return static_cast<double>(total) / (static_cast<double>(rowBytes) * a.Height());
}

// Peak signal-to-noise ratio of two pictures of one size and depth, in dB (infinity when
// they are equal, 0 when their sizes differ).
inline double Psnr(const RasterImage& a, const RasterImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return 0;
    const int rowBytes = a.Width() * a.BitsPerPixel() / 8;
    double squares = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const std::uint8_t* rowA = a.Row(y);
        const std::uint8_t* rowB = b.Row(y);
        for (int i = 0; i < rowBytes; ++i) squares += (rowA[i] - rowB[i]) * (rowA[i] - rowB[i]);
    }
    if (squares == 0) return INFINITY;
    const double meanSquare = squares / (static_cast<double>(rowBytes) * a.Height());
    return 10 * std::log10(255.0 * 255.0 / meanSquare);
}

// The photo-like picture as libjpeg's own input (top-down, red first; one sample of grey).
inline LibjpegInput PhotoLikeInput(int width, int height, bool grey) {
    RasterImage picture(width, height, 24, ImageFormat::Bmp);
    FillPhotoLike(picture);
    if (grey) {
        EXPECT_TRUE(picture.ToGray());
    }
    LibjpegInput input;
    input.width = width;
    input.height = height;
    input.components = grey ? 1 : 3;
    input.inputSpace = grey ? JCS_GRAYSCALE : JCS_RGB;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = picture.Row(y);
        for (int x = 0; x < width; ++x) {
            if (grey) {
                input.samples.push_back(row[x]);
            } else {
                input.samples.insert(input.samples.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
            }
        }
    }
    return input;
}

using QuantTable = std::array<int, DCTSIZE2>;  // in natural (row by row) order

inline QuantTable Transposed(const QuantTable& table) {
    QuantTable transposed{};
    for (int row = 0; row < DCTSIZE; ++row) {
        for (int column = 0; column < DCTSIZE; ++column) transposed[column * DCTSIZE + row] = table[row * DCTSIZE + column];
    }
    return transposed;
}

// How a JPEG file codes its picture, as libjpeg reads it from the header.
struct JpegLayout {
    struct Component {
        int horizontal = 0;
        int vertical = 0;
        QuantTable table{};
    };
    int width = 0;
    int height = 0;
    bool progressive = false;
    std::vector<Component> components;
};

namespace detail {
struct LayoutErrors {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};
[[noreturn]] inline void LayoutJump(j_common_ptr common) {
    std::longjmp(reinterpret_cast<LayoutErrors*>(common->err)->jump, 1);
}
// Trivially destructible locals only: an error jumps back into this function.
inline bool RunReadLayout(jpeg_decompress_struct& info, LayoutErrors& errors, const std::string& bytes,
                          JpegLayout& layout) {
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = LayoutJump;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    layout.width = static_cast<int>(info.image_width);
    layout.height = static_cast<int>(info.image_height);
    layout.progressive = info.progressive_mode != 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        JpegLayout::Component read{component.h_samp_factor, component.v_samp_factor, {}};
        const int slot = component.quant_tbl_no;
        const JQUANT_TBL* table = slot >= 0 && slot < NUM_QUANT_TBLS ? info.quant_tbl_ptrs[slot] : nullptr;
        if (table != nullptr) std::copy(table->quantval, table->quantval + DCTSIZE2, read.table.begin());
        layout.components.push_back(read);
    }
    jpeg_destroy_decompress(&info);
    return true;
}
}  // namespace detail

inline std::optional<JpegLayout> ReadJpegLayout(const std::string& bytes) {
    JpegLayout layout;
    detail::LayoutErrors errors;
    jpeg_decompress_struct info{};
    if (!detail::RunReadLayout(info, errors, bytes, layout)) return std::nullopt;
    return layout;
}

// The first entry (in natural order) where `table` is coarser than `limit`; -1 when none is.
inline int FirstCoarserEntry(const QuantTable& table, const QuantTable& limit) {
    for (int i = 0; i < DCTSIZE2; ++i) {
        if (table[static_cast<std::size_t>(i)] > limit[static_cast<std::size_t>(i)]) return i;
    }
    return -1;
}

// Whether each component's table in `file` is, entry by entry, no coarser than the same
// component's table in `original` (taken transposed when `transposed`).
inline ::testing::AssertionResult TablesNoCoarser(const std::string& file, const std::string& original,
                                                  bool transposed) {
    const std::optional<JpegLayout> now = ReadJpegLayout(file);
    const std::optional<JpegLayout> before = ReadJpegLayout(original);
    if (!now || !before) return ::testing::AssertionFailure() << "a file does not read as JPEG";
    if (now->components.size() != before->components.size()) {
        return ::testing::AssertionFailure() << now->components.size() << " components, not " << before->components.size();
    }
    for (std::size_t c = 0; c < now->components.size(); ++c) {
        const QuantTable& limit = before->components[c].table;
        const int entry = FirstCoarserEntry(now->components[c].table, transposed ? Transposed(limit) : limit);
        if (entry >= 0) {
            const std::size_t at = static_cast<std::size_t>(entry);
            return ::testing::AssertionFailure() << "component " << c << ", entry " << entry << ": "
                                                 << now->components[c].table[at] << " where the original has "
                                                 << (transposed ? Transposed(limit) : limit)[at];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kelvara::test
