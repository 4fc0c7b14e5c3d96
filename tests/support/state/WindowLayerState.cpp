// Process-wide state of the window layer (platform/ui): the services and the resources
// registered at run time.
#include "tests/support/ProcessState.h"

#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstdint>
#include <vector>

namespace kelvara::test {
namespace {

using ServicePointers = std::array<const void*, 4>;

ServicePointers ReadServices() {
    const ServiceSet& services = Services();
    return {services.messageBox, services.modal, services.pickers, services.launcher};
}

// The services' scopes are objects; one that sets the services back is kept for the rest of
// the run, since its end would undo that.
void RestoreServices(const ServiceSet& services) {
    static std::vector<std::unique_ptr<ScopedServices>> kept;
    kept.push_back(std::make_unique<ScopedServices>(services));
}

bool WatchServices() {
    return detail::AddWatchedState("the installed services", [] {
        return [before = Services(), pointers = ReadServices()]() -> std::optional<std::string> {
            if (ReadServices() == pointers) return std::nullopt;
            RestoreServices(before);
            return "a service installed by the test is still in use (a fake that outlived its scope?); the "
                   "services of before have been put back";
        };
    });
}

using Registrations = std::vector<std::pair<ResourceId, ResourceId>>;

std::string Text(const ResourceId& id) { return id.IsNumber() ? std::to_string(id.Number()) : id.Name(); }

std::string Describe(const Registrations& registrations) {
    std::string text = "{";
    for (const auto& [type, name] : registrations) {
        text += ' ';
        text += Text(type) + "/" + Text(name);
    }
    return text + " }";
}

// A registration a test left is removed; one it removed cannot be put back from here.
void RemoveAddedRegistrations(const Registrations& before) {
    for (const auto& registration : RegisteredResources()) {
        if (std::find(before.begin(), before.end(), registration) == before.end()) {
            UnregisterResource(registration.first, registration.second);
        }
    }
}

const bool watched[] = {
    WatchServices(),
    WatchProcessState<Registrations>("the registered resources", RegisteredResources, RemoveAddedRegistrations,
                                     Describe),
};

}  // namespace
}  // namespace kelvara::test
