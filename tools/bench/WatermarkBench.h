// Timing of the watermark dialog's preview refresh.
#pragma once

namespace kelvara::bench {

// kelvara-bench watermark: a generated 3000 x 2000 sample, offscreen; prints one "name value"
// line per figure (milliseconds, best and median of the repeats).
int RunWatermarkBench(int argc, char** argv);

}  // namespace kelvara::bench
