// The batch run over a folder of photos, as the program runs it, on a chosen number of
// threads.
#pragma once

#include <string>

#include "engine/JobRecord.h"

namespace kelvara::bench {

// The job of workload W1 over the images of `input`, writing into `output`/images and
// `output`/thumbs on `threads` threads (0: the machine's cores), reporting to `state`.
JobRecord WorkloadOneJob(const std::string& input, const std::string& output, int threads, BatchRunState& state);

// kelvara-bench batch DIR [--threads N]: workload W1 (every image of DIR decoded, resized to
// 50 % smoothly, written as JPEG quality 75 with a 100-pixel JPEG thumbnail) into a temporary
// folder; prints "threads N" (after the memory budget), "seconds S", "per-photo-ms M" and
// "peak-mb P" (the process's peak resident memory), one per line. 1 on a usage error, when
// DIR holds no image or when a file is not written.
int RunBatchBench(int argc, char** argv);

}  // namespace kelvara::bench
