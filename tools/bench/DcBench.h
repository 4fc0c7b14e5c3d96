// The progressive-JPEG thumbnail reader beside libjpeg's own 1/8 decode, on real photos.
#pragma once

namespace kelvara::bench {

// kelvara-bench dc DIR: prints one line per progressive JPEG of DIR and a total line; 1 when
// DIR holds none the reader decodes.
int RunDcBench(int argc, char** argv);

}  // namespace kelvara::bench
