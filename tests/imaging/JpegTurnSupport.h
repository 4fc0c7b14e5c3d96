// JPEG fixtures for the tests of quarter turns: a picture with the smooth areas, edges and
// fine detail of a photo, written by our own codec at a chosen quality, and the measures a
// turned file is judged by.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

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

inline std::optional<int> QualityOf(const std::string& bytes) {
    return EstimateJpegQuality(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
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

// The photo-like picture as libjpeg's own input (top-down, red first; one sample of grey).
inline LibjpegInput PhotoLikeInput(int width, int height, bool grey) {
    RasterImage picture(width, height, 24, ImageFormat::Bmp);
    FillPhotoLike(picture);
    if (grey) EXPECT_TRUE(picture.ToGray());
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

}  // namespace kelvara::test
