#include "player/PackageResources.h"

namespace kelvara {

bool MemoryPackageResources::Read(std::uint16_t id, std::string& bytes, std::string& error) const {
    const auto found = resources_.find(id);
    if (found == resources_.end()) {
        error = "resource " + std::to_string(id) + " is missing";
        return false;
    }
    bytes = found->second;
    return true;
}

}  // namespace kelvara
