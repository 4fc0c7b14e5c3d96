// The start every bench over a folder of photos makes: its arguments, the folder's JPEG files,
// a scratch folder beside them, and an application for windows under the offscreen platform.
#pragma once

#include <QApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::bench {

struct PhotoFolder {
    std::vector<std::string> photos;  // the JPEG files of DIR, sorted
    int count = 0;                    // N of "--count N", or the bench's default
    std::string scratch;              // a new folder inside DIR, for hard links of the photos
};

// Reads "DIR [--count N]" and makes the scratch folder ("DIR/.kelvara-<name>-XXXXXX": hard
// links must stay on the photos' file system). Nothing, with the reason on standard error,
// on a usage error, when DIR holds no JPEG file or the folder cannot be made.
std::optional<PhotoFolder> PreparePhotoFolder(int argc, char** argv, const char* name, int defaultCount);

// The application of a bench that shows windows: offscreen unless QT_QPA_PLATFORM says
// otherwise, in the Fusion style the program uses.
std::unique_ptr<QApplication> BenchApplication();

}  // namespace kelvara::bench
