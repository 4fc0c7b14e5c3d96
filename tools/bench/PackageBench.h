// Whether the package dialog keeps answering while it builds a slide show and a website.
#pragma once

namespace kelvara::bench {

// kelvara-bench package DIR [--count N]: a slide show and a website of N photos (300 by
// default; hard links cycling over the JPEG files of DIR) made through the package dialog's
// buttons; prints one "name value" line per figure. 1 on a usage error, when DIR holds no
// JPEG file or when a job fails.
int RunPackageBench(int argc, char** argv);

}  // namespace kelvara::bench
