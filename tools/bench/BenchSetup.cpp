/*
 * Shared start-up for photo benches: checks the arguments, collects DIR's JPEG files, makes a
 * scratch folder inside DIR, and builds an offscreen Qt application.
 */
#include "tools/bench/BenchSetup.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>

#include "tools/bench/PhotoBench.h"

namespace kelvara::bench {

std::optional<PhotoFolder> PreparePhotoFolder(int argc, char** argv, const char* name, int defaultCount) {
    // Accepts "DIR" alone or "DIR --count N" with N positive; `atoi` reads a leading number, so
    // "5x" counts as 5.
    if (argc < 1 || (argc != 1 && !(argc == 3 && std::strcmp(argv[1], "--count") == 0 && std::atoi(argv[2]) > 0))) {
        std::fprintf(stderr, "usage: kelvara-bench %s DIR [--count N]\n", name);
        return std::nullopt;
    }
    const std::string source = argv[0];
    PhotoFolder folder;
    folder.count = argc == 3 ? std::atoi(argv[2]) : defaultCount;
    folder.photos = JpegFilesOf(source);
    if (folder.photos.empty()) {
        std::fprintf(stderr, "%s: no JPEG files (scripts/bench-photos.sh DIR gathers some)\n", source.c_str());
        return std::nullopt;
    }
    folder.scratch = source + "/.kelvara-" + name + "-XXXXXX";
    // `mkdtemp` replaces the XXXXXX in the string's own buffer, so `scratch` ends up holding the
    // name of the folder it made.
    if (::mkdtemp(folder.scratch.data()) == nullptr) {
        std::perror(folder.scratch.c_str());
        return std::nullopt;
    }
    return folder;
}

std::unique_ptr<QApplication> BenchApplication() {
    // The application keeps a reference to its arguments for its whole life.
    static int argc = 1;
    static char name[] = "kelvara-bench";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication::setStyle(QStringLiteral("Fusion"));
    return std::make_unique<QApplication>(argc, argv);
}

}  // namespace kelvara::bench
