// Our own registry: a tree of keys addressed by backslash paths ("Software\Norvale\Kelvara"),
// each holding named text or binary values. Keys and value names compare without regard to
// ASCII case but keep the case they were created with. A key exists independently of its
// values, so an empty key still tells a later run that it is not the first one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// The two registry types the program stores; the numbers are the Windows ones.
enum class RegistryType : std::uint32_t {
    String = 1,  // REG_SZ: text bytes without a terminator
    Binary = 3,  // REG_BINARY
};

struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::string data;  // any bytes, NULs included

    bool operator==(const RegistryValue&) const = default;
};

struct RegistryNamedValue {
    std::string name;  // as first written
    RegistryValue value;

    bool operator==(const RegistryNamedValue&) const = default;
};

struct RegistryKeyData {
    std::string path;                                  // as first created, normalised
    std::map<std::string, RegistryNamedValue> values;  // by case-folded name

    bool operator==(const RegistryKeyData&) const = default;
};

// The whole tree by case-folded key path. The root "" stands for HKEY_CURRENT_USER itself and
// is always present; every key's parent key is present too.
struct RegistryTree {
    RegistryTree();
    std::map<std::string, RegistryKeyData> keys;

    bool operator==(const RegistryTree&) const = default;
};

// "\a\\b\" -> "a\b": empty components are dropped, case is kept.
std::string NormaliseRegistryPath(std::string_view path);

// The stored file form: binary-safe, length-prefixed records.
std::string SerializeRegistryTree(const RegistryTree& tree);
// Never fails: a damaged or truncated text yields the records that parsed before the damage.
RegistryTree ParseRegistryTree(std::string_view bytes);

// Where the tree lives between runs.
class RegistryBackend {
public:
    virtual ~RegistryBackend() = default;
    // nullopt when the stored tree could not be read at all (an I/O error, not a missing or
    // damaged file); the store then refuses to write, so unread settings are not replaced.
    virtual std::optional<RegistryTree> Load() = 0;
    virtual bool Save(const RegistryTree& tree) = 0;
};

// Keeps the tree in memory only; for unit tests and when no user folder can be found.
class MemoryRegistryBackend : public RegistryBackend {
public:
    std::optional<RegistryTree> Load() override { return tree_; }
    bool Save(const RegistryTree& tree) override;

private:
    RegistryTree tree_;
};

// One file, replaced atomically (temporary file in the same folder, then rename) with mode
// 0600; missing parent folders are created with mode 0700.
// The settings file. Its first load also removes what killed runs left in its folder, so
// that a save (on the window's thread, at every run start) never lists the folder.
class FileRegistryBackend : public RegistryBackend {
public:
    explicit FileRegistryBackend(std::string path) : path_(std::move(path)) {}
    std::optional<RegistryTree> Load() override;
    bool Save(const RegistryTree& tree) override;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::once_flag swept_;
};

class RegistryKey;
class RegistryBatch;

// A registry tree over one backend. Opening a key re-reads the backend; every change re-reads
// it, applies the change and writes the whole tree back, so two processes lose nothing but
// a race between their single writes. Inside a RegistryBatch the changes are gathered and
// written once, at its commit. All members are thread-safe.
class RegistryStore : public std::enable_shared_from_this<RegistryStore> {
public:
    static std::shared_ptr<RegistryStore> Create(std::unique_ptr<RegistryBackend> backend);
    static std::shared_ptr<RegistryStore> CreateInMemory();
    static std::shared_ptr<RegistryStore> CreateAtFile(std::string path);

    // The current user's store (HKEY_CURRENT_USER): the file of UserFilePath(), or the store
    // set by OverrideCurrentUser. A change of KELVARA_REGISTRY_FILE takes effect on the next
    // call.
    static std::shared_ptr<RegistryStore> CurrentUser();
    // Lets tests of higher layers run against a store of their own; nullptr restores the
    // user's file.
    static void OverrideCurrentUser(std::shared_ptr<RegistryStore> store);
    // The store OverrideCurrentUser set; nullptr when none is set.
    static std::shared_ptr<RegistryStore> CurrentUserOverride();
    // $KELVARA_REGISTRY_FILE, else $XDG_CONFIG_HOME/Norvale/Kelvara/registry, else
    // ~/.config/Norvale/Kelvara/registry; empty when no home folder is known.
    static std::string UserFilePath();

    // The key when it exists (RegOpenKeyEx).
    std::optional<RegistryKey> OpenKey(std::string_view path);
    // Opens the key, creating it and its missing parents (RegCreateKey); nullopt when the
    // new key cannot be stored.
    std::optional<RegistryKey> CreateKey(std::string_view path);
    bool KeyExists(std::string_view path);

    std::optional<RegistryValue> QueryValue(std::string_view keyPath, std::string_view name);
    bool SetValue(std::string_view keyPath, std::string_view name, const RegistryValue& value);
    bool DeleteValue(std::string_view keyPath, std::string_view name);

private:
    friend class RegistryBatch;

    // One change as a batch keeps it, to be applied again to the tree as stored at commit.
    struct PendingChange {
        enum class Kind { CreateKey, SetValue, DeleteValue } kind;
        std::string keyPath;  // normalised
        std::string name;
        RegistryValue value;
    };

    explicit RegistryStore(std::unique_ptr<RegistryBackend> backend);
    static void ApplyChange(RegistryTree& tree, const PendingChange& change);
    // These expect mutex_ to be held.
    bool ReloadLocked();
    bool CommitLocked(const RegistryTree& changed);
    // Outside a batch: writes the change at once. Inside one: applies it to the tree in
    // memory and keeps it for the commit.
    bool ApplyLocked(PendingChange change);
    // Re-reads the backend outside a batch; inside one the tree in memory is the one to read.
    bool RefreshLocked();
    void BeginBatchLocked();
    bool CommitBatchLocked();
    void AbandonBatchLocked();

    // Recursive so that a batch can hold it for its lifetime while the same thread goes on
    // calling the store (and opens nested batches).
    std::recursive_mutex mutex_;
    std::unique_ptr<RegistryBackend> backend_;
    RegistryTree tree_;
    bool readable_ = false;  // the last reload succeeded

    int batchDepth_ = 0;         // open batches; they all belong to the thread holding mutex_
    bool batchDoomed_ = false;   // an inner batch ended without its commit
    RegistryTree batchBase_;     // the tree as the outermost batch found it
    std::vector<PendingChange> batchChanges_;
};

// A scoped batch of changes: while it lives, the changes its thread makes to the store are
// kept in memory (reads on that thread see them) and Commit writes them in one atomic write
// of the store, so a save of many values costs one write and a crash cannot leave half of
// them stored. At commit the changes are applied again to the tree as stored then, so a
// value another process wrote meanwhile survives, as with single changes.
//
// A batch that ends without Commit (an early return, an exception) writes nothing: the
// store's memory goes back to what it was, and a save that fails midway leaves the stored
// set as it was. Batches nest: an inner batch joins the outermost one, its Commit only hands
// its changes on, and an inner batch that ends without Commit makes the outermost Commit
// write nothing and fail.
//
// The batch holds the store's lock until it ends: other threads' calls on the store wait for
// it, so its thread must not wait for another thread that uses the store. It must end on the
// thread that began it.
class RegistryBatch {
public:
    explicit RegistryBatch(RegistryStore& store);
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    // The outermost batch: true when every change is stored (also when there was nothing to
    // write); false when the write failed, the stored tree could not be read, or an inner
    // batch was abandoned, and then nothing is written. An inner batch: true. A second call
    // does nothing and returns false.
    bool Commit();

private:
    std::shared_ptr<RegistryStore> store_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool ended_ = false;
};

// An open key, the counterpart of an HKEY. Cheap to copy; keeps its store alive.
class RegistryKey {
public:
    const std::string& Path() const { return path_; }

    // The value, or nullopt when it is missing (RegQueryValueEx).
    std::optional<RegistryValue> QueryValue(std::string_view name) const;
    // Replaces or adds the value (RegSetValueEx); false when it could not be stored.
    bool SetValue(std::string_view name, RegistryType type, std::string_view data) const;
    bool DeleteValue(std::string_view name) const;

private:
    friend class RegistryStore;
    RegistryKey(std::shared_ptr<RegistryStore> store, std::string path)
        : store_(std::move(store)), path_(std::move(path)) {}

    std::shared_ptr<RegistryStore> store_;
    std::string path_;
};

}  // namespace kelvara
