// kelvara-bench WORKLOAD [ARGUMENTS]: times one workload of the program (the list is
// kWorkloads below; --help or no argument prints it). The workload "noise" lives here: the
// image operations on the batch run's hot path against a plain copy of the same bytes.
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
#include "tools/bench/OddFilesBench.h"
#include "tools/bench/PackageBench.h"
#include "tools/bench/PhotoBench.h"
#include "tools/bench/TreeBench.h"
#include "tools/bench/WebsiteBench.h"
#include "tools/bench/WatermarkBench.h"

namespace {

using kelvara::ImageFormat;
using kelvara::RasterImage;
using kelvara::RescaleMode;

// Fills the first Width*3 bytes of each row, so it assumes 24-bit pixels, from a linear
// congruential step that wraps modulo 2^32 in unsigned arithmetic; the fixed seed gives every run
// the same bytes, and only the top byte of each state is kept because the low bits of such a
// generator repeat quickly.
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
    // The copy is made before the clock starts, so only the operation is timed, and each operation
    // gets its own copy, so a Rescale cannot shrink the next operation's input.
    RasterImage image(source, true, false, false);
    const auto start = std::chrono::steady_clock::now();
    operation(image);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // Width and height are read after the operation, so the line shows the result's size, not the
    // source's.
    std::printf("%-28s %9.1f ms  (%dx%d)\n", name, elapsed.count(), image.Width(), image.Height());
}

// True only for a non-empty string made entirely of decimal digits: for "12a", strspn gives 2
// against a length of 3, and a sign such as "-5" fails too.
bool IsNumber(const char* text) { return *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text); }

// kelvara-bench noise [WIDTH HEIGHT]
int RunNoiseBench(int argc, char** argv) {
    // Accepts no arguments or exactly two digit strings; a usage error returns 2, apart from the 1
    // returned when allocation fails.
    if (argc != 0 && !(argc == 2 && IsNumber(argv[0]) && IsNumber(argv[1]))) {
        std::fprintf(stderr, "usage: kelvara-bench noise [WIDTH HEIGHT]\n");
        return 2;
    }
    // The defaults give 5472 x 3648 = 19,961,856 pixels, the 20 megapixels the workload list
    // speaks of.
    const int width = argc == 2 ? std::atoi(argv[0]) : 5472;
    const int height = argc == 2 ? std::atoi(argv[1]) : 3648;
    RasterImage source(width, height, 24, ImageFormat::Jpeg);
    if (!source.HasPixels()) {
        std::fprintf(stderr, "cannot allocate %dx%d\n", width, height);
        return 1;
    }
    FillNoise(source);

    // The baseline copies the buffer size the header reports into a fresh vector, the vector's
    // allocation included, as a floor to set the filters' times against.
    Time("copy of the pixel bytes", source, [](RasterImage& image) {
        std::vector<std::uint8_t> copy(static_cast<std::size_t>(image.Header().biSizeImage));
        std::memcpy(copy.data(), image.PixelBits(), copy.size());
    });
    Time("box filter to half size", source, [](RasterImage& image) {
        image.Rescale(image.Width() / 2, image.Height() / 2, RescaleMode::Smooth);
    });
    // A ratio that does not divide evenly, in integer arithmetic: the defaults give 5472*37/100 =
    // 2024 and 3648*37/100 = 1349.
    Time("box filter to 37%", source, [](RasterImage& image) {
        image.Rescale(image.Width() * 37 / 100, image.Height() * 37 / 100, RescaleMode::Smooth);
    });
    // The defaults give 54 x 36, so each output pixel gathers roughly a 100 x 100 block.
    Time("box filter to 1/100", source, [](RasterImage& image) {
        image.Rescale(image.Width() / 100, image.Height() / 100, RescaleMode::Smooth);
    });
    Time("nearest to half size", source, [](RasterImage& image) {
        image.Rescale(image.Width() / 2, image.Height() / 2, RescaleMode::Nearest);
    });
    // Smooth mode asked to enlarge: the defaults give 8208 x 5472.
    Time("bilinear to 150%", source, [](RasterImage& image) {
        image.Rescale(image.Width() * 3 / 2, image.Height() * 3 / 2, RescaleMode::Smooth);
    });
    Time("sepia", source, [](RasterImage& image) { image.ApplyHueSaturation(20, 60); });
    Time("contrast 110", source, [](RasterImage& image) { image.AdjustBrightnessContrast(0, 110); });
    Time("sharpen", source, [](RasterImage& image) {
        // The weights sum to 15 - 8 = 7, the same 7 passed with the kernel.
        const int kernel[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
        image.Convolve(kernel, 3, 7, 0);
    });
    return 0;
}

// A workload: the first argument names it, and it runs with the arguments after the name.
struct Workload {
    const char* name;
    const char* arguments;  // as the list shows them
    const char* measures;
    // Gets the arguments after the workload's name, so argv[0] is the workload's first argument,
    // as RunDcBench reads DIR from it.
    int (*run)(int argc, char** argv);
};

// The workloads in the order the list shows them; a new one is one line here.
constexpr Workload kWorkloads[] = {
    {"noise", "[WIDTH HEIGHT]",
     "the box filter, resampling and colour effects on 20 megapixels of noise beside a copy", RunNoiseBench},
    {"photos", "PHOTO.jpg...", "JPEG decode, encode and the box filter on real photos beside libjpeg and memcpy",
     kelvara::bench::RunPhotoBench},
    {"browse", "DIR [--count N]", "the thumbnail browser's loader on a folder of photos", kelvara::bench::RunBrowseBench},
    {"batch", "DIR [--percent P] [--threads N]", "a batch run over a folder of photos", kelvara::bench::RunBatchBench},
    {"effects", "DIR [--rounds N] [--threads N] [--effects E,E...] [--watermark-image PATH | --watermark-text TEXT]",
     "the batch run's photo effects side by side", kelvara::bench::RunEffectsBench},
    {"dc", "DIR [--repeats N] [--reader-only]", "the progressive-JPEG thumbnail reader beside libjpeg's 1/8 decode",
     kelvara::bench::RunDcBench},
    {"website", "[TEMPLATE]", "website generation at 100, 1,000 and 10,000 photos", kelvara::bench::RunWebsiteBench},
    {"watermark", "[PHOTO]", "the watermark dialog's preview refresh and its opening over a photo",
     kelvara::bench::RunWatermarkBench},
    {"package", "DIR [--count N]", "how the package dialog answers while it builds a slide show and a website",
     kelvara::bench::RunPackageBench},
    {"tree", "DIR", "how the folder tree answers while it opens a folder of many subfolders",
     kelvara::bench::RunTreeBench},
    {"oddfiles", "OUT [--side N] [--count K]",
     "writes odd but decodable pictures beside their plain twins for scripts/bench-memory.sh --odd",
     kelvara::bench::RunOddFilesBench},
};

// Both the long and the short form count as a request for help.
bool IsHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

// "  browse DIR [--count N]" and what it measures on the next line.
void PrintWorkload(std::FILE* out, const char* lead, const Workload& workload) {
    // The lead lets one format serve both the list ("  ") and a single workload's usage line; the
    // description follows on a second line, indented six spaces.
    std::fprintf(out, "%s%s %s\n      %s\n", lead, workload.name, workload.arguments, workload.measures);
}

void PrintWorkloads(std::FILE* out) {
    std::fprintf(out, "usage: kelvara-bench WORKLOAD [ARGUMENTS]\n\nworkloads:\n");
    for (const Workload& workload : kWorkloads) PrintWorkload(out, "  ", workload);
}

}  // namespace

// Exit codes: 0 after help, 2 with no workload or an unknown one, and otherwise whatever the
// workload returns.
int main(int argc, char** argv) {
    if (argc < 2) {
        PrintWorkloads(stderr);
        return 2;
    }
    if (IsHelp(argv[1])) {
        PrintWorkloads(stdout);
        return 0;
    }
    // An exact, case-sensitive match on the name; the table's names are all distinct, so at most
    // one entry matches.
    for (const Workload& workload : kWorkloads) {
        if (std::strcmp(argv[1], workload.name) != 0) continue;
        // Asked of a workload, the help is its line: no workload reads "--help" as a file.
        if (argc > 2 && IsHelp(argv[2])) {
            PrintWorkload(stdout, "usage: kelvara-bench ", workload);
            return 0;
        }
        // Skips the program name and the workload name.
        return workload.run(argc - 2, argv + 2);
    }
    // The list goes to stderr here, as it does with no argument, so that only a request for help
    // prints it to stdout.
    std::fprintf(stderr, "kelvara-bench: unknown workload %s\n\n", argv[1]);
    PrintWorkloads(stderr);
    return 2;
}
