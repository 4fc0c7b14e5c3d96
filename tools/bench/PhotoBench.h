// Timing of JPEG decode, encode and the box filter on real photos beside libjpeg and memcpy.
#pragma once

namespace kelvara::bench {

// Measures every JPEG file of `paths` and prints one line per photo and the totals; 1 when
// none could be read.
int RunPhotoBench(int count, char** paths);

}  // namespace kelvara::bench
