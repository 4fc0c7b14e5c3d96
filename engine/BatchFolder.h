// A folder a batch run writes into (its output or its thumbnail folder) and whether it still
// takes the run's files. A folder's own trouble (it cannot be made, it refuses its user, its
// file system is read-only, full or gone) is told once, by the folder, not once a photo with
// the same words: from the first file, in list order, that it refused, the files after it
// write nothing there and are only counted.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace kelvara {

// Why the folder, rather than the one file, made a write fail with `reason` (the writer's
// words): the reason itself when it is a file system's (full, read-only, gone), otherwise the
// folder's own state when it is missing, no folder, or refuses new files. Nothing when the
// folder is sound and the failure belongs to the file.
std::optional<std::string> FolderTrouble(const std::string& folder, const std::string& reason);

class BatchFolder {
public:
    // No folder: takes every file, refuses none.
    BatchFolder() = default;
    // Makes the folder's last level when it is missing, never its parents. A folder that
    // cannot be made, or that refuses new files already, refuses every file of the run.
    explicit BatchFolder(std::string path);
    BatchFolder(const BatchFolder&) = delete;
    BatchFolder& operator=(const BatchFolder&) = delete;

    const std::string& Path() const { return path_; }

    // Whether file `index` may still write here: no file before it was refused.
    bool Takes(std::size_t index) const;
    // After a write of file `index` here failed with `reason`: true, with the folder noted as
    // refusing from that file on, when the failure is the folder's (FolderTrouble); false
    // when it belongs to the file alone.
    bool Refuses(std::size_t index, const std::string& reason);
    // Notes the folder as refusing every file from `index` on, for `reason`.
    void Refuse(std::size_t index, const std::string& reason);
    // Why the folder refused its first file; "" while it has refused none.
    std::string Reason() const;

private:
    std::string path_;
    mutable std::mutex mutex_;
    std::optional<std::size_t> refusedFrom_;
    std::string reason_;
};

}  // namespace kelvara
