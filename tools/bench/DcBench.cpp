// For each progressive JPEG of DIR: the thumbnail reader's 1/8 picture (DecodeProgressiveJpegDc)
// and libjpeg's (the codec at 1/8), both from memory, best of 3 runs (--repeats N: of N, for
// differences of a few percent on a busy machine); their difference per sample, mean and
// largest; the reader's peak working memory is not measured here (see
// kelvara-bench browse). Columns: file, dc-ms, libjpeg-ms, ratio, mean-difference,
// max-difference; then the totals and the mean over all samples.
//
// With --reader-only, the reader alone: the files it read and the sum of their best times.
// --repeats 1 decodes each file once, a run to count instructions under callgrind
// (valgrind --tool=callgrind --toggle-collect='kelvara::DecodeProgressiveJpegDc*'), which a
// loaded machine does not skew.
#include "tools/bench/DcBench.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegDcDecode.h"
#include "tools/bench/PhotoBench.h"
#include "utilities/StringHelpers.h"

namespace kelvara::bench {
namespace {

constexpr int kDefaultRepeats = 3;


bool DecodeDc(const std::string& bytes, RasterImage& image) {
    ImageStream stream(static_cast<const void*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return DecodeProgressiveJpegDc(&stream, image);
}

bool DecodeEighth(const std::string& bytes, RasterImage& image) {
    ImageStream stream(static_cast<const void*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return DecodeJpegScaled(&stream, 8, image);
}

struct Differences {
    double sum = 0;
    std::int64_t samples = 0;
    int largest = 0;
};

Differences Compare(const RasterImage& a, const RasterImage& b) {
    Differences d;
    const int bytes = a.Width() * (a.BitsPerPixel() / 8);
    for (int y = 0; y < a.Height(); ++y) {
        for (int i = 0; i < bytes; ++i) {
            const int difference = std::abs(a.Row(y)[i] - b.Row(y)[i]);
            d.sum += difference;
            d.largest = std::max(d.largest, difference);
        }
    }
    d.samples = std::int64_t{bytes} * a.Height();
    return d;
}

}  // namespace

int RunDcBench(int argc, char** argv) {
    bool readerOnly = false;
    int repeats = kDefaultRepeats;
    bool valid = argc >= 1;
    for (int i = 1; i < argc && valid; ++i) {
        if (std::strcmp(argv[i], "--reader-only") == 0) {
            readerOnly = true;
        } else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) {
            repeats = std::atoi(argv[++i]);
            valid = repeats > 0;
        } else {
            valid = false;
        }
    }
    if (!valid) {
        std::fprintf(stderr, "usage: kelvara-bench dc DIR [--repeats N] [--reader-only]\n");
        return 1;
    }
    const std::string folder = argv[0];
    if (readerOnly) {
        int read = 0;
        double total = 0;
        for (const std::string& path : JpegFilesOf(folder)) {
            const std::string bytes = ReadWholeFile(path.c_str());
            bool decoded = false;
            const double first = BestMilliseconds(
                [&] {
                    RasterImage image;
                    decoded = DecodeDc(bytes, image);
                },
                1);
            if (!decoded) continue;  // not progressive, or left to libjpeg
            ++read;
            const double again = BestMilliseconds(
                [&] {
                    RasterImage image;
                    DecodeDc(bytes, image);
                },
                repeats - 1);
            total += std::min(first, again);
        }
        std::printf("read %d dc-ms %.2f\n", read, total);
        return read == 0 ? 1 : 0;
    }
    std::printf("%-44s %8s %10s %6s %6s %4s\n", "file", "dc-ms", "libjpeg-ms", "ratio", "mean", "max");
    double dcTotal = 0, libjpegTotal = 0;
    Differences all;
    int decoded = 0;
    for (const std::string& path : JpegFilesOf(folder)) {
        const std::string name = FileNameOf(path);
        const std::string bytes = ReadWholeFile(path.c_str());
        RasterImage dc, reference;
        if (!DecodeDc(bytes, dc)) continue;  // not progressive, or left to libjpeg
        if (!DecodeEighth(bytes, reference) || reference.Width() != dc.Width() ||
            reference.Height() != dc.Height() || reference.BitsPerPixel() != dc.BitsPerPixel()) {
            std::printf("%-44s differs in size or depth from libjpeg's\n", name.c_str());
            continue;
        }
        const double dcMs = BestMilliseconds(
            [&] {
                RasterImage image;
                DecodeDc(bytes, image);
            },
            repeats);
        const double libjpegMs = BestMilliseconds(
            [&] {
                RasterImage image;
                DecodeEighth(bytes, image);
            },
            repeats);
        const Differences d = Compare(dc, reference);
        std::printf("%-44s %8.2f %10.2f %6.2f %6.3f %4d\n", name.c_str(), dcMs, libjpegMs, dcMs / libjpegMs,
                    d.sum / static_cast<double>(d.samples), d.largest);
        dcTotal += dcMs;
        libjpegTotal += libjpegMs;
        all.sum += d.sum;
        all.samples += d.samples;
        all.largest = std::max(all.largest, d.largest);
        ++decoded;
    }
    if (decoded == 0) {
        std::fprintf(stderr, "no progressive JPEG of %s was read\n", folder.c_str());
        return 1;
    }
    std::printf("%-44s %8.2f %10.2f %6.2f %6.3f %4d\n", "total", dcTotal, libjpegTotal, dcTotal / libjpegTotal,
                all.sum / static_cast<double>(all.samples), all.largest);
    return 0;
}

}  // namespace kelvara::bench
