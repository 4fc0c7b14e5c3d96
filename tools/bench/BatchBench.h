// The batch run over a folder of photos, as the program runs it, on a chosen number of
// threads.
#pragma once

#include <string>

#include "engine/JobRecord.h"

namespace kelvara::bench {

// The job of workload W1 over the images of `input`, writing into `output`/images and
// `output`/thumbs on `threads` threads (0: the machine's cores), reporting to `state`.
JobRecord WorkloadOneJob(const std::string& input, const std::string& output, int threads, BatchRunState& state);

// kelvara-bench batch DIR [--percent P] [--threads N]: workload W1 (every image of DIR decoded,
// resized to 50 % smoothly, or to P %, written as JPEG quality 75 with a 100-pixel JPEG
// thumbnail) into a temporary folder; prints one per line "threads N", "seconds S",
// "per-photo-ms M", "peak-mb P" (the process's peak resident memory), "baseline-mb B" (that
// peak before the run began), "budget-mb G" (the run's memory budget), "peak-files F" and
// "peak-estimate-mb E" (the most files the run held at once, and what they held by its
// estimate), "written W" and "failed X" (inputs refused or unreadable, each named with its
// reason on standard error). 1 on a usage error, when nothing is written or when an output
// cannot be written.
int RunBatchBench(int argc, char** argv);

}  // namespace kelvara::bench
