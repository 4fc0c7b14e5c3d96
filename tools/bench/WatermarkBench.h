// Timing of the watermark dialog's preview refresh.
#pragma once

namespace kelvara::bench {

// kelvara-bench watermark [PHOTO]: the refresh on a generated 3000 x 2000 sample, then the
// dialog opened over PHOTO (a generated 12-megapixel JPEG without it), offscreen; prints one
// line per figure in milliseconds (best and median of the repeats, or each opening's).
int RunWatermarkBench(int argc, char** argv);

}  // namespace kelvara::bench
