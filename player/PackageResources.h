// The resources a player file carries, as the player sees them: blocks of bytes addressed by
// one 16-bit id (packages write every resource with type = name = id). The player reads its
// photos through this interface only, so its logic does not depend on how the file stores them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kelvara {

class PackageResources {
public:
    virtual ~PackageResources() = default;
    virtual bool Has(std::uint16_t id) const = 0;
    // The bytes of resource `id`; false with `error` set when it is missing or unreadable.
    virtual bool Read(std::uint16_t id, std::string& bytes, std::string& error) const = 0;
};

// Resources held in memory: the player's tests, and a file without resources.
class MemoryPackageResources : public PackageResources {
public:
    void Set(std::uint16_t id, std::string bytes) { resources_[id] = std::move(bytes); }
    bool Has(std::uint16_t id) const override { return resources_.count(id) != 0; }
    bool Read(std::uint16_t id, std::string& bytes, std::string& error) const override;

private:
    std::map<std::uint16_t, std::string> resources_;
};

// The resources appended to the executable at `path` (the player opens its own file,
// kOwnPlayerFile). Null with `error` set when the file cannot be read or its resource table
// is damaged; a program without resources gives an empty set.
std::unique_ptr<PackageResources> OpenPackageResources(const std::string& path, std::string& error);

// The running program's own file.
inline constexpr const char* kOwnPlayerFile = "/proc/self/exe";

}  // namespace kelvara
