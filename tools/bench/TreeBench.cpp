// The folder tree, shown under the offscreen platform, over the real disk and mount table:
// DIR is selected through SelectPath (as the program does when a folder is chosen) and opened
// once selected, from inside the measured event loop, until every listing has been merged.
// Figures:
//   folders        the subfolders of DIR the tree shows
//   fill-s         from the selection to the last subfolder merged
//   max-stall-ms   the longest the user-interface thread's event loop was blocked meanwhile
//                  (the largest gap between two beats of a zero-interval timer)
//   stall-idle-ms  the same heartbeat for as long again with nothing running: the pauses of
//                  the machine itself
#include "tools/bench/TreeBench.h"

#include <sys/stat.h>

#include <QTimer>

#include <cstdio>
#include <string>

#include "shell/ExpView.h"
#include "tools/bench/BenchSetup.h"
#include "tools/bench/UiStall.h"
#include "utilities/StringHelpers.h"

namespace kelvara::bench {
namespace {

bool IsFolder(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int RunTreeBench(int argc, char** argv) {
    if (argc != 1 || !IsFolder(argv[0]) || argv[0][0] != '/') {
        std::fprintf(stderr, "usage: kelvara-bench tree DIR (an absolute path to a folder)\n");
        return 1;
    }
    const std::string folder = WithoutTrailingSeparators(argv[0]);
    const std::unique_ptr<QApplication> application = BenchApplication();
    CExpView tree;
    tree.resize(320, 700);
    tree.show();
    // The folders the tree opens with are read before the clock starts.
    while (tree.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    const std::string wanted = NodeFolderPath(folder, {});
    bool asked = false;
    QTreeWidgetItem* opened = nullptr;
    const auto start = Clock::now();
    const double longestPauseMs = LongestPauseMs(
        [&] {
            QTimer::singleShot(0, &tree, [&] {
                tree.SelectPath(folder);
                asked = true;
            });
        },
        [&] {
            // Opened as soon as it is selected, so its subfolders arrive into an open node.
            if (opened == nullptr && tree.currentItem() != nullptr && tree.GetItemPath(tree.currentItem()) == wanted) {
                opened = tree.currentItem();
                opened->setExpanded(true);
            }
            return asked && !tree.Busy();
        });
    const double fillMs = MillisecondsSince(start);
    const auto idleStart = Clock::now();
    const double idleMs = LongestPauseMs([] {}, [&] { return MillisecondsSince(idleStart) >= fillMs; });
    if (opened == nullptr) {
        std::fprintf(stderr, "%s: the tree does not reach it (a hidden folder on the way?)\n", folder.c_str());
        return 1;
    }
    std::printf("folders %d\n", opened->childCount());
    std::printf("fill-s %.3f\n", fillMs / 1000);
    std::printf("max-stall-ms %.1f\n", longestPauseMs);
    std::printf("stall-idle-ms %.1f\n", idleMs);
    return 0;
}

}  // namespace kelvara::bench
