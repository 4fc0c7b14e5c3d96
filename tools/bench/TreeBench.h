// Whether the folder tree keeps answering while it opens a folder of many subfolders.
#pragma once

namespace kelvara::bench {

// kelvara-bench tree DIR: DIR selected in the folder tree and opened, as the user does; prints
// one "name value" line per figure. 1 on a usage error or when DIR is no folder the tree
// reaches.
int RunTreeBench(int argc, char** argv);

}  // namespace kelvara::bench
