/*
 * Formats the messages for a missing or oversized resource, and reads a whole resource into a
 * string through Open. It also opens in-memory resources, refusing a missing id, or one longer
 * than the caller's limit, before any byte is read.
 */
#include "player/PackageResources.h"


namespace kelvara {

std::string ResourceMissingMessage(std::uint16_t id) { return "resource " + std::to_string(id) + " is missing"; }

std::string ResourceTooLargeMessage(std::uint16_t id, std::uint64_t size, std::uint64_t maxBytes) {
    return "resource " + std::to_string(id) + " of " + std::to_string(size) + " bytes is larger than the " +
           std::to_string(maxBytes) + " bytes allowed";
}

bool ReadPackageResource(const PackageResources& resources, std::uint16_t id, std::uint64_t maxBytes,
                         std::string& bytes, std::string& error) {
    // Open sets error itself, so a null result needs no further message here.
    const std::unique_ptr<ByteSource> source = resources.Open(id, maxBytes, error);
    if (source == nullptr) return false;
    // The buffer is sized to the whole source and filled by a single read from offset 0.
    std::string all(static_cast<std::size_t>(source->Size()), '\0');
    if (!source->Read(0, all.data(), all.size())) {
        error = "cannot read resource " + std::to_string(id);
        return false;
    }
    // bytes is assigned only on success and stays untouched on failure.
    bytes = std::move(all);
    return true;
}

std::unique_ptr<ByteSource> MemoryPackageResources::Open(std::uint16_t id, std::uint64_t maxBytes,
                                                        std::string& error) const {
    const auto found = resources_.find(id);
    if (found == resources_.end()) {
        error = ResourceMissingMessage(id);
        return nullptr;
    }
    // A resource exactly maxBytes long is accepted.
    if (found->second.size() > maxBytes) {
        error = ResourceTooLargeMessage(id, found->second.size(), maxBytes);
        return nullptr;
    }
    return std::make_unique<MemoryByteSource>(found->second);
}

}  // namespace kelvara
