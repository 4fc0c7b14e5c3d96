// Website generation is linear work per photo (the publishing rule's look at the headers of
// a photo and its thumbnail, two copies, a few lines of HTML) plus one navigation line per
// page; this measures whether the time per photo stays flat as the output folder grows. The
// photos are hard links of one small JPEG file, so the file system's cost of a copy is the
// same at every size.
#include "tools/bench/WebsiteBench.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/RasterImage.h"
#include "platform/Text.h"
#include "publishing/TemplateCatalog.h"
#include "publishing/WebsiteGenerator.h"

namespace kelvara::bench {
namespace {

constexpr int kRepeats = 5;
constexpr int kSizes[] = {100, 1000, 10000};

// A JPEG file of a picture of that size, in shades of grey and blue.
bool WriteJpeg(const std::filesystem::path& path, int width, int height) {
    RasterImage image(width, height, 24, ImageFormat::Jpeg);
    if (!image.HasPixels()) return false;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.Row(y);
        for (int i = 0; i < width * 3; ++i) row[i] = static_cast<std::uint8_t>((i * 7 + y * 3) & 0xFF);
    }
    return image.SaveFile(path.c_str(), ImageFormat::Jpeg);
}

// An output folder of `count` photos and a thumbnail folder with one thumbnail for each.
bool MakePhotos(const std::filesystem::path& root, int count) {
    std::error_code error;
    std::filesystem::create_directories(root / "out", error);
    std::filesystem::create_directories(root / "thumbs", error);
    if (error || !WriteJpeg(root / "photo.jpg", 160, 120) || !WriteJpeg(root / "thumb.jpg", 40, 30)) return false;
    for (int i = 0; i < count; ++i) {
        const std::string name = Format("photo%05d.jpg", i);
        if (::link((root / "photo.jpg").c_str(), (root / "out" / name).c_str()) != 0 ||
            ::link((root / "thumb.jpg").c_str(), (root / "thumbs" / name).c_str()) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int RunWebsiteBench(int count, char** arguments) {
    const std::string templateName = count > 0 ? arguments[0] : "grid_viewer";
    const StringList search = TemplateSearchFolders();
    if (FindTemplateFolder(search, templateName).empty()) {
        std::fprintf(stderr, "template \"%s\" not found beside the program or in the data folders\n",
                     templateName.c_str());
        return 1;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-website-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path root = pattern;

    int status = 0;
    std::printf("website with template %s, 10 photos per page, best of %d\n", templateName.c_str(), kRepeats);
    for (const int photos : kSizes) {
        const std::filesystem::path folder = root / Format("%d", photos);
        if (!MakePhotos(folder, photos)) {
            std::fprintf(stderr, "cannot make %d photos in %s\n", photos, folder.c_str());
            status = 1;
            break;
        }
        double best = 1e300;
        for (int repeat = 0; repeat < kRepeats && status == 0; ++repeat) {
            std::error_code ignored;
            std::filesystem::remove_all(folder / "out" / templateName, ignored);
            const auto start = std::chrono::steady_clock::now();
            const WebsiteResult result = CreateWebsite((folder / "out").string(), (folder / "thumbs").string(),
                                                       templateName, 10, "Benchmark", search);
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            if (!result.created || result.imagesShown != photos) {
                std::fprintf(stderr, "%d photos: %s\n", photos, result.error.c_str());
                status = 1;
            }
            best = std::min(best, elapsed.count());
        }
        if (status != 0) break;
        std::printf("%6d photos %9.1f ms %7.1f us per photo\n", photos, best, best * 1e3 / photos);
        std::fflush(stdout);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}

}  // namespace kelvara::bench
