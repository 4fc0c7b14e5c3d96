// Adds or replaces resources of an ELF executable on disk, in one rewrite of the file however
// many resources are added: Begin, Add as often as needed, Commit. The new file is built
// beside the old one and renamed over it on Commit; an update that fails or is never
// committed leaves the file exactly as it was. The file keeps its permission bits and gains
// execute permission for whoever may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "publishing/container/ResourceContainer.h"

namespace kelvara {

class RegularFile;
class ReplacementFile;

class ResourceUpdate {
public:
    ResourceUpdate();
    ~ResourceUpdate();
    ResourceUpdate(const ResourceUpdate&) = delete;
    ResourceUpdate& operator=(const ResourceUpdate&) = delete;

    // Starts the update, keeping the file's resources. Fails for a file that is not an ELF
    // executable or whose resource table is damaged. Messages name the file `shownPath`
    // (empty: the executable's own path), for an executable that is a temporary of the file
    // a person will see.
    bool Begin(const std::string& executablePath, const std::string& shownPath = {});
    // Adds a resource, replacing one of the same type, name and language.
    bool Add(const ResourceId& type, const ResourceId& name, std::uint16_t language, std::string_view bytes);
    // Adds the bytes of a file as they are now.
    bool AddFile(const ResourceId& type, const ResourceId& name, std::uint16_t language, const std::string& path);
    // Writes the table and replaces the executable. After any failure of the update it
    // refuses, and the executable stays as it was.
    bool Commit();

    // Why the last step failed.
    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string message);
    bool IsOpen();
    bool CopyKeptResources();
    bool WriteData(ResourceEntry entry, std::string_view bytes);

    std::string path_;
    std::string shownPath_;
    std::unique_ptr<RegularFile> original_;
    std::unique_ptr<ReplacementFile> output_;
    ResourceDirectory originalDirectory_;
    std::vector<ResourceEntry> kept_;   // resources of the file not replaced so far
    ResourceDirectory written_;         // resources whose data are in the new file
    std::uint64_t outputSize_ = 0;
    enum class State { Idle, Open, Failed, Committed } state_ = State::Idle;
    std::string error_;
};

}  // namespace kelvara
