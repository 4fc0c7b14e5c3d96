// The scenes' scratch folder and the home-like fixture in it (Screenshots.h).
#include "tools/devtool/ScenePhotos.h"
#include "tools/devtool/Screenshots.h"

#include "platform/Text.h"
#include "utilities/StringHelpers.h"

#include <cstdlib>
#include <filesystem>

namespace kelvara::devtool {
namespace {

// Joined to prefix_ with a slash; with an empty prefix_ this gives an absolute path under "/home".
constexpr char kHome[] = "home/anna";
constexpr char kCamera[] = "media/anna/CAMERA";
constexpr int kTripPhotos = 12;

}  // namespace

// When mkdtemp fails, scratch_ stays empty and usable_ stays false, so the destructor removes
// nothing. An empty root puts the home and the camera drive inside the scratch folder.
SceneContext::SceneContext(const std::string& root) {
    // mkdtemp rewrites the six X characters in place, so the buffer must be the string's own
    // writable data.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-scene-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    scratch_ = pattern;
    prefix_ = root.empty() ? scratch_ : WithoutTrailingSeparators(root);
    // A root of "/" would otherwise give paths like "//home/..."; clearing it keeps them plainly
    // absolute.
    if (prefix_ == "/") prefix_.clear();
    if (!root.empty()) {
        // Under a root of the caller's, only what this context makes is ever removed.
        std::error_code error;
        for (const char* top : {"/home", "/media"}) {
            const std::string person = prefix_ + top + "/anna";
            // An existing person folder under the caller's root stops construction with usable_
            // false, so the destructor never deletes folders it did not make.
            if (std::filesystem::exists(person, error)) return;
            personFolders_.push_back(person);
            // A top folder is recorded only when it does not exist yet, so only folders created
            // for this context are candidates for removal.
            if (!std::filesystem::exists(prefix_ + top, error)) topFolders_.push_back(prefix_ + top);
        }
    }
    usable_ = true;
}

// Person folders go first, so the top folders above them can be empty when remove is tried.
SceneContext::~SceneContext() {
    std::error_code ignored;
    if (usable_) {
        for (const std::string& folder : personFolders_) std::filesystem::remove_all(folder, ignored);
        for (const std::string& folder : topFolders_) std::filesystem::remove(folder, ignored);  // only when empty
    }
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ignored);
}

std::string SceneContext::Folder(const std::string& name) {
    const std::string path = scratch_ + "/" + name;
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

std::string SceneContext::Home() {
    const std::string home = prefix_ + "/" + kHome;
    // homeMade_ makes the folder tree and the environment change happen once; later calls only
    // return the path.
    if (homeMade_) return home;
    homeMade_ = true;
    std::error_code ignored;
    for (const char* folder : {"Desktop", "Documents", "Music", "Pictures", "Pictures/Holiday 2004",
                               "Pictures/Family", "Pictures/Holiday 2004/Rejected", "Desktop/To Print", ".config"}) {
        std::filesystem::create_directories(home + "/" + folder, ignored);
    }
    // Overwriting HOME and the XDG variables points anything in this process that reads them at
    // the fixture.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (home + "/Desktop").c_str(), 1);
    return home;
}

std::string SceneContext::Trip() {
    // Going through Home() first makes the home tree and the environment exist before the photos
    // are written.
    const std::string trip = Home() + "/Pictures/Holiday 2004";
    if (tripMade_) return trip;
    tripMade_ = true;
    for (int i = 0; i < kTripPhotos; ++i) {
        // Mostly landscape, a few portrait, as a camera's folder would be.
        const bool portrait = i % 5 == 3;
        WriteGeneratedPhoto(trip + Format("/IMG_%04d.jpg", 1201 + i), portrait ? 600 : 900, portrait ? 900 : 600, i);
    }
    return trip;
}

std::string SceneContext::CameraDrive() {
    const std::string camera = prefix_ + "/" + kCamera;
    std::error_code ignored;
    std::filesystem::create_directories(camera, ignored);
    return camera;
}

}  // namespace kelvara::devtool
