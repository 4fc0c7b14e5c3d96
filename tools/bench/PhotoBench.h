// Timing of JPEG decode, encode and the box filter on real photos beside libjpeg and memcpy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::bench {

std::string ReadWholeFile(const char* path);

// libjpeg alone decoding a JPEG held in memory at 1/denominator into a bottom-up
// blue-green-red block, as the codec would, without its stream glue or image.
void LibjpegDecode(const std::string& jpeg, std::vector<std::uint8_t>& block, int denominator = 1);

// Measures every JPEG file of `paths` and prints one line per photo and the totals; 1 when
// none could be read.
int RunPhotoBench(int count, char** paths);

}  // namespace kelvara::bench
