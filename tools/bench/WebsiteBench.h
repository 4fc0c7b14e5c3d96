// Timing of website generation at growing numbers of photos.
#pragma once

namespace kelvara::bench {

// kelvara-bench website [TEMPLATE]: sites of 100, 1,000 and 10,000 photos (hard links of one
// small file, each with its thumbnail) made with the template (default "grid_viewer", looked
// up as the program does); prints the time per photo of each. 1 when a site fails.
int RunWebsiteBench(int count, char** arguments);

}  // namespace kelvara::bench
