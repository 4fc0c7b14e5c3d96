// The glue between the player and the resource container appended to its executable: the one
// place that knows how the file stores its resources.
#include "player/PackageResources.h"

#include "publishing/container/ResourceContainer.h"

namespace kelvara {

namespace {

class ContainerResources : public PackageResources {
public:
    bool Open(const std::string& path, std::string& error) { return reader_.Open(path, error); }

    bool Has(std::uint16_t id) const override { return Find(id) != nullptr; }

    bool Read(std::uint16_t id, std::string& bytes, std::string& error) const override {
        const ResourceEntry* entry = Find(id);
        if (entry == nullptr) {
            error = "resource " + std::to_string(id) + " is missing";
            return false;
        }
        return reader_.Read(*entry, bytes, error);
    }

private:
    const ResourceEntry* Find(std::uint16_t id) const { return reader_.Find(ResourceId(id), ResourceId(id)); }

    ResourceFileReader reader_;
};

}  // namespace

std::unique_ptr<PackageResources> OpenPackageResources(const std::string& path, std::string& error) {
    auto resources = std::make_unique<ContainerResources>();
    if (!resources->Open(path, error)) return nullptr;
    return resources;
}

}  // namespace kelvara
