// The files of the memory benchmark over odd but decodable pictures: kelvara-bench oddfiles
// OUT [--side N] [--count K] writes K pictures of N x N into one folder of OUT per kind, each
// odd kind beside the plain files it is the twin of (scripts/bench-memory.sh --odd runs the
// batch over each folder).
#pragma once

namespace kelvara::bench {

int RunOddFilesBench(int argc, char** argv);

}  // namespace kelvara::bench
