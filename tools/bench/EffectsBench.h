// Timing of the batch run's photo effects on a folder of real photos.
#pragma once

namespace kelvara::bench {

// kelvara-bench effects DIR [--rounds N] [--threads N] [--effects E,E...] [--watermark-image
// PATH | --watermark-text TEXT]: prints the best time of each effect and its ratio to the
// first; 1 on a usage error or when DIR holds no photo the run can process.
int RunEffectsBench(int argc, char** argv);

}  // namespace kelvara::bench
