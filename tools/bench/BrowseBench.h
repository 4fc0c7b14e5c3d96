// Timing of the thumbnail browser's loader on a folder of real photos.
#pragma once

namespace kelvara::bench {

// kelvara-bench browse DIR [--count N]: prints one "name value" line per figure; 1 on a usage
// error or when DIR holds no JPEG file.
int RunBrowseBench(int argc, char** argv);

}  // namespace kelvara::bench
