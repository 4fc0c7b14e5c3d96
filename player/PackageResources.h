// The resources a player file carries, as the player sees them: blocks of bytes addressed by
// one 16-bit id (packages write every resource with type = name = id). The player reads its
// photos through this interface only, so its logic does not depend on how the file stores them.
//
// A package comes from anyone: a resource is opened only when its size is within what the
// caller accepts (refused before a byte is read) and its data pass their check, and it is
// read in place, so a photo is never held twice nor a large block read whole. Resources
// may share their bytes; each distinct block is checked once, and a caller can learn which
// resources share, to judge those bytes once too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "publishing/container/ResourceContainer.h"

namespace kelvara {

class PackageResources {
public:
    virtual ~PackageResources() = default;
    virtual bool Has(std::uint16_t id) const = 0;
    // The bytes of resource `id`; null with `error` set when it is missing, larger than
    // `maxBytes` or damaged. The resources outlive it.
    virtual std::unique_ptr<ByteSource> Open(std::uint16_t id, std::uint64_t maxBytes, std::string& error) const = 0;
    // The first resource whose bytes are known to be the very bytes of `id` (the same block of
    // the file); `id` itself when none comes before it or nothing is known.
    virtual std::uint16_t SameBytesAs(std::uint16_t id) const { return id; }
};

// All the bytes of a small resource (the slide-show marker), under the same rules as Open.
bool ReadPackageResource(const PackageResources& resources, std::uint16_t id, std::uint64_t maxBytes,
                         std::string& bytes, std::string& error);

// "resource 500 is missing"
std::string ResourceMissingMessage(std::uint16_t id);
// "resource 500 of 4294967280 bytes is larger than the 200000000 bytes allowed"
std::string ResourceTooLargeMessage(std::uint16_t id, std::uint64_t size, std::uint64_t maxBytes);

// Resources held in memory: the player's tests, and a file without resources.
class MemoryPackageResources : public PackageResources {
public:
    void Set(std::uint16_t id, std::string bytes) { resources_[id] = std::move(bytes); }
    bool Has(std::uint16_t id) const override { return resources_.count(id) != 0; }
    std::unique_ptr<ByteSource> Open(std::uint16_t id, std::uint64_t maxBytes, std::string& error) const override;

private:
    std::map<std::uint16_t, std::string> resources_;
};

// The resources appended to the executable at `path` (the player opens its own file,
// kOwnPlayerFile), found by id in constant time however many records the table holds. Null
// with `error` set when the file cannot be read, its resource table is damaged, or its
// directory is larger than kMaxPlayerDirectoryBytes. The program alone, nothing after its ELF
// image, gives an empty set; bytes after the image without a whole table are a package cut
// short (an interrupted download or copy) and refused as damaged or incomplete.
std::unique_ptr<PackageResources> OpenPackageResources(const std::string& path, std::string& error);
// The same over bytes read through `source`, which messages call `name`.
std::unique_ptr<PackageResources> OpenPackageResources(std::unique_ptr<ByteSource> source, const std::string& name,
                                                       std::string& error);

// The running program's own file.
inline constexpr const char* kOwnPlayerFile = "/proc/self/exe";

// The largest resource directory the player reads: a record of a numbered resource takes 24
// bytes, so the 65,036 photos a package can number and the marker need about 1.6 MB. More is
// not a package of ours, and the player will not spend the time and memory to read it.
inline constexpr std::uint32_t kMaxPlayerDirectoryBytes = 8u << 20;

}  // namespace kelvara
