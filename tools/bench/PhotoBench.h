// Timing of JPEG decode, encode and the box filter on real photos beside libjpeg and memcpy.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::bench {

// Best of `repeats` runs of `work`, in milliseconds: the figure least disturbed by the rest of
// the machine.
template <typename Work>
double BestMilliseconds(Work work, int repeats) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

std::string ReadWholeFile(const char* path);

// The paths of the JPEG files of `folder` (by extension, no hidden files), sorted.
std::vector<std::string> JpegFilesOf(const std::string& folder);

// A new folder of `count` hard links cycling over the photos (photo00000.jpg, ...); the
// links' paths in listing order, none when one cannot be made.
std::vector<std::string> MakeLinkFolder(const std::string& folder, const std::vector<std::string>& photos, int count);

// libjpeg alone decoding a JPEG held in memory at 1/denominator into a bottom-up
// blue-green-red block, as the codec would, without its stream glue or image.
void LibjpegDecode(const std::string& jpeg, std::vector<std::uint8_t>& block, int denominator = 1);

// Measures every JPEG file of `paths` and prints one line per photo and the totals; 1 when
// none could be read.
int RunPhotoBench(int count, char** paths);

}  // namespace kelvara::bench
