// A folder built under a temporary name beside its final place and moved there only when it
// is complete, so a generation that fails or is stopped leaves nothing behind and an earlier
// folder of that name exactly as it was.
//
// Moving in keeps what the earlier folder holds besides: when the target does not exist the
// staged folder is renamed to it; when it does, each staged file is renamed over the file of
// its name, folder by folder, and files the new content does not name stay. Every name is
// checked before the first one moves (a folder where a file goes, a file where a folder
// goes, a folder that cannot be written), so a refusal leaves the target untouched.
//
// The staged folder is named as the atomic writer's temporaries are (TemporaryNames.h): one a
// killed run left is removed, with what it holds, when a folder is next staged or a file
// next written beside it.
#pragma once

#include <string>

namespace kelvara {

class StagedFolder {
public:
    StagedFolder() = default;
    // Removes the staged folder and everything in it, unless it has been moved into place.
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Creates the staged folder beside `target` (in its parent folder, with the permission
    // bits of any new folder). False with `error` set when it cannot be made.
    bool Create(const std::string& target, std::string& error);
    // Where the content is written.
    const std::string& Path() const { return staged_; }
    // Moves the content into the target as described above; false with `error` naming the
    // first path that cannot take its content, the target then as it was.
    bool MoveIntoPlace(std::string& error);

private:
    std::string target_;
    std::string staged_;
};

}  // namespace kelvara
