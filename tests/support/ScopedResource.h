// Registers a resource for the lifetime of the object and then puts back what was registered
// under its type and name before (or nothing), so a test's resource never reaches the next
// test. For binaries that link the window layer (platform/ui).
#pragma once

#include "platform/ui/Resources.h"

#include <optional>
#include <string>

namespace kelvara::test {

class ScopedResource {
public:
    ScopedResource(const ResourceId& type, const ResourceId& name, ResourceProvider provider)
        : type_(type), name_(name), previous_(RegisterResource(type, name, std::move(provider))) {}
    // A resource of fixed bytes.
    ScopedResource(const ResourceId& type, const ResourceId& name, std::string bytes)
        : ScopedResource(type, name, [bytes] { return std::optional<std::string>(bytes); }) {}
    ~ScopedResource() { RegisterResource(type_, name_, std::move(previous_)); }
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;

private:
    ResourceId type_;
    ResourceId name_;
    ResourceProvider previous_;
};

}  // namespace kelvara::test
