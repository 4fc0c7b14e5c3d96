#include "player/PackageResources.h"

#include <QBuffer>

namespace kelvara {

std::string ResourceMissingMessage(std::uint16_t id) { return "resource " + std::to_string(id) + " is missing"; }

std::string ResourceTooLargeMessage(std::uint16_t id, std::uint64_t size, std::uint64_t maxBytes) {
    return "resource " + std::to_string(id) + " of " + std::to_string(size) + " bytes is larger than the " +
           std::to_string(maxBytes) + " bytes allowed";
}

bool ReadPackageResource(const PackageResources& resources, std::uint16_t id, std::uint64_t maxBytes,
                         std::string& bytes, std::string& error) {
    const std::unique_ptr<QIODevice> device = resources.Open(id, maxBytes, error);
    if (device == nullptr) return false;
    const QByteArray all = device->readAll();
    if (static_cast<std::uint64_t>(all.size()) != static_cast<std::uint64_t>(device->size())) {
        error = "cannot read resource " + std::to_string(id);
        return false;
    }
    bytes = all.toStdString();
    return true;
}

std::unique_ptr<QIODevice> MemoryPackageResources::Open(std::uint16_t id, std::uint64_t maxBytes,
                                                        std::string& error) const {
    const auto found = resources_.find(id);
    if (found == resources_.end()) {
        error = ResourceMissingMessage(id);
        return nullptr;
    }
    if (found->second.size() > maxBytes) {
        error = ResourceTooLargeMessage(id, found->second.size(), maxBytes);
        return nullptr;
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(QByteArray::fromStdString(found->second));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

}  // namespace kelvara
