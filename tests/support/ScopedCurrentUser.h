// Makes a store the current user's registry (RegistryStore::OverrideCurrentUser) for the
// lifetime of the object, then puts back the override that was there before.
#pragma once

#include "platform/RegistryStore.h"

#include <memory>
#include <utility>

namespace kelvara::test {

class ScopedCurrentUser {
public:
    explicit ScopedCurrentUser(std::shared_ptr<RegistryStore> store)
        : store_(std::move(store)), previous_(RegistryStore::CurrentUserOverride()) {
        RegistryStore::OverrideCurrentUser(store_);
    }
    ~ScopedCurrentUser() { RegistryStore::OverrideCurrentUser(previous_); }
    ScopedCurrentUser(const ScopedCurrentUser&) = delete;
    ScopedCurrentUser& operator=(const ScopedCurrentUser&) = delete;

    const std::shared_ptr<RegistryStore>& Store() const { return store_; }

private:
    std::shared_ptr<RegistryStore> store_;
    std::shared_ptr<RegistryStore> previous_;
};

}  // namespace kelvara::test
