// A registry backend that counts the writes of the backend it wraps, and can be told to fail
// them, so tests can see how often a store is written and what a failed write leaves.
#pragma once

#include <memory>
#include <utility>

#include "platform/RegistryStore.h"

namespace kelvara::test {

class CountingRegistryBackend : public RegistryBackend {
public:
    explicit CountingRegistryBackend(std::unique_ptr<RegistryBackend> inner) : inner_(std::move(inner)) {}

    std::optional<RegistryTree> Load() override { return inner_->Load(); }
    bool Save(const RegistryTree& tree) override {
        if (failWrites) return false;
        ++writes;
        return inner_->Save(tree);
    }

    int writes = 0;
    bool failWrites = false;

private:
    std::unique_ptr<RegistryBackend> inner_;
};

// A store over a counting backend; the backend stays valid as long as the store.
struct CountedStore {
    std::shared_ptr<RegistryStore> store;
    CountingRegistryBackend* backend = nullptr;
};

inline CountedStore CreateCountedStore(std::unique_ptr<RegistryBackend> inner) {
    auto backend = std::make_unique<CountingRegistryBackend>(std::move(inner));
    CountingRegistryBackend* watched = backend.get();
    return {RegistryStore::Create(std::move(backend)), watched};
}

inline CountedStore CreateCountedFileStore(std::string path) {
    return CreateCountedStore(std::make_unique<FileRegistryBackend>(std::move(path)));
}

}  // namespace kelvara::test
