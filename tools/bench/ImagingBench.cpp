// Times the image operations on the batch run's hot path against a plain copy of the same
// bytes: kelvara-bench [width height] (default a 20-megapixel photo of noise), or
// kelvara-bench PHOTO.jpg... for JPEG decode, encode and the box filter on real photos beside
// libjpeg itself and memcpy, kelvara-bench browse DIR [--count N] for the thumbnail loader,
// kelvara-bench website [TEMPLATE] for website generation, kelvara-bench watermark [PHOTO]
// for the watermark dialog's preview refresh and opening, kelvara-bench batch DIR
// [--percent P] [--threads N] for a batch run, kelvara-bench effects DIR for the batch run's
// photo effects side by side, kelvara-bench dc DIR for the progressive-JPEG thumbnail reader
// beside libjpeg's 1/8 decode, or kelvara-bench package DIR [--count N] for how the package
// dialog answers while it builds a slide show and a website.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/RasterImage.h"
#include "tools/bench/BatchBench.h"
#include "tools/bench/BrowseBench.h"
#include "tools/bench/DcBench.h"
#include "tools/bench/EffectsBench.h"
#include "tools/bench/PackageBench.h"
#include "tools/bench/PhotoBench.h"
#include "tools/bench/WebsiteBench.h"
#include "tools/bench/WatermarkBench.h"

namespace {

using kelvara::ImageFormat;
using kelvara::RasterImage;
using kelvara::RescaleMode;

void FillNoise(RasterImage& image) {
    std::uint32_t state = 12345;
    for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.Row(y);
        for (int i = 0; i < image.Width() * 3; ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = static_cast<std::uint8_t>(state >> 24);
        }
    }
}

// Runs `operation` on a fresh copy of `source` and prints the time it took.
void Time(const char* name, const RasterImage& source, const std::function<void(RasterImage&)>& operation) {
    RasterImage image(source, true, false, false);
    const auto start = std::chrono::steady_clock::now();
    operation(image);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%-28s %9.1f ms  (%dx%d)\n", name, elapsed.count(), image.Width(), image.Height());
}

bool IsNumber(const char* text) { return *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text); }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "browse") == 0) return kelvara::bench::RunBrowseBench(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "batch") == 0) return kelvara::bench::RunBatchBench(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "website") == 0) return kelvara::bench::RunWebsiteBench(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "dc") == 0) return kelvara::bench::RunDcBench(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "effects") == 0) return kelvara::bench::RunEffectsBench(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "watermark") == 0) return kelvara::bench::RunWatermarkBench(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "package") == 0) return kelvara::bench::RunPackageBench(argc - 2, argv + 2);
    if (argc > 1 && !(argc == 3 && IsNumber(argv[1]) && IsNumber(argv[2]))) {
        return kelvara::bench::RunPhotoBench(argc - 1, argv + 1);
    }
    const int width = argc > 2 ? std::atoi(argv[1]) : 5472;
    const int height = argc > 2 ? std::atoi(argv[2]) : 3648;
    RasterImage source(width, height, 24, ImageFormat::Jpeg);
    if (!source.HasPixels()) {
        std::fprintf(stderr, "cannot allocate %dx%d\n", width, height);
        return 1;
    }
    FillNoise(source);

    Time("copy of the pixel bytes", source, [](RasterImage& image) {
        std::vector<std::uint8_t> copy(static_cast<std::size_t>(image.Header().biSizeImage));
        std::memcpy(copy.data(), image.PixelBits(), copy.size());
    });
    Time("box filter to half size", source, [](RasterImage& image) {
        image.Rescale(image.Width() / 2, image.Height() / 2, RescaleMode::Smooth);
    });
    Time("box filter to 37%", source, [](RasterImage& image) {
        image.Rescale(image.Width() * 37 / 100, image.Height() * 37 / 100, RescaleMode::Smooth);
    });
    Time("box filter to 1/100", source, [](RasterImage& image) {
        image.Rescale(image.Width() / 100, image.Height() / 100, RescaleMode::Smooth);
    });
    Time("nearest to half size", source, [](RasterImage& image) {
        image.Rescale(image.Width() / 2, image.Height() / 2, RescaleMode::Nearest);
    });
    Time("bilinear to 150%", source, [](RasterImage& image) {
        image.Rescale(image.Width() * 3 / 2, image.Height() * 3 / 2, RescaleMode::Smooth);
    });
    Time("sepia", source, [](RasterImage& image) { image.ApplyHueSaturation(20, 60); });
    Time("contrast 110", source, [](RasterImage& image) { image.AdjustBrightnessContrast(0, 110); });
    Time("sharpen", source, [](RasterImage& image) {
        const int kernel[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
        image.Convolve(kernel, 3, 7, 0);
    });
    return 0;
}
