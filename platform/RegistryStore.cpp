/*
 * Keeps settings as a tree of keys with named string or binary values, whose key paths and names
 * match without regard to case. RegistryStore holds the tree in memory and loads and saves it
 * through a backend. The file backend stores it in a length-prefixed text format and saves it
 * through AtomicFile with owner-only bits. A single change reloads the tree, applies to a copy and
 * saves it, and only then updates the memory. A RegistryBatch keeps its changes, replays them on a
 * fresh load at commit and saves once. RegistryKey forwards to its store by path, and CurrentUser
 * hands out one shared store per settings path.
 */
#include "platform/RegistryStore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/TemporaryNames.h"
#include "platform/Text.h"

namespace kelvara {
namespace {

// Every file must begin with these bytes; without them the whole file is read as an empty tree.
constexpr std::string_view kFileHeader = "KelvaraRegistry 1\n";
// Far beyond any settings file; a bigger file is read only this far, like a truncated one.
constexpr std::size_t kMaxFileSize = 16u << 20;
constexpr std::string_view kUserFileTail = "Norvale/Kelvara/registry";

// Adds the key and every missing parent; keeps the case of keys that already exist.
RegistryKeyData& EnsureKey(RegistryTree& tree, const std::string& normalisedPath) {
    // The root key "" exists from the RegistryTree constructor on, which at("") relies on. The
    // path has no empty segments, so searching from end + 1 skips the separator just passed. For
    // example, "A\\B" adds "a" and then "a\\b", stored as "A" and "A\\B".
    RegistryKeyData* key = &tree.keys.at("");
    std::size_t end = 0;
    while (end < normalisedPath.size()) {
        end = normalisedPath.find('\\', end + 1);
        if (end == std::string::npos) end = normalisedPath.size();
        const std::string prefix = normalisedPath.substr(0, end);
        auto [it, added] = tree.keys.try_emplace(ToLower(prefix));
        if (added) it->second.path = prefix;
        key = &it->second;
    }
    return *key;
}

const RegistryKeyData* FindKey(const RegistryTree& tree, std::string_view path) {
    const auto it = tree.keys.find(ToLower(NormaliseRegistryPath(path)));
    return it == tree.keys.end() ? nullptr : &it->second;
}

const RegistryValue* FindValue(const RegistryTree& tree, std::string_view keyPath, std::string_view name) {
    const RegistryKeyData* key = FindKey(tree, keyPath);
    if (key == nullptr) return nullptr;
    // Value names are matched through their lower-cased form, the same form SetNamedValue stores
    // them under.
    const auto it = key->values.find(ToLower(std::string(name)));
    return it == key->values.end() ? nullptr : &it->second.value;
}

void SetNamedValue(RegistryKeyData& key, std::string_view name, RegistryValue value) {
    // A name that already exists keeps its first spelling; only the value is replaced.
    auto [it, added] = key.values.try_emplace(ToLower(std::string(name)));
    if (added) it->second.name = std::string(name);
    it->second.value = std::move(value);
}

// Writes a blob as "<length>:<bytes>", for example "3:abc", so the bytes may hold spaces, newlines
// or colons.
void AppendBlob(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
}

// Reads the record grammar of SerializeRegistryTree; every read checks that it fits.
class RecordReader {
public:
    explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return position_ == bytes_.size(); }

    bool Literal(char expected) {
        if (position_ >= bytes_.size() || bytes_[position_] != expected) return false;
        ++position_;
        return true;
    }

    bool Number(std::uint64_t& value) {
        const char* first = bytes_.data() + position_;
        // At most 12 digits are read, so a length never goes past 999999999999 and from_chars
        // fails before overflowing.
        const char* last = bytes_.data() + std::min(bytes_.size(), position_ + 12);
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end == first) return false;
        position_ += static_cast<std::size_t>(end - first);
        return true;
    }

    bool Blob(std::string& out) {
        std::uint64_t length = 0;
        // position_ never passes the size, so the subtraction cannot wrap; an oversize length
        // fails instead of reading past the end.
        if (!Number(length) || !Literal(':') || length > bytes_.size() - position_) return false;
        out.assign(bytes_.substr(position_, static_cast<std::size_t>(length)));
        position_ += static_cast<std::size_t>(length);
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

// Expects the rest of "V <type> <len>:<name> <len>:<data>\n" after the V. Only the String and
// Binary types are accepted; any other fails the record, and with it the parse.
bool ReadValueRecord(RecordReader& reader, RegistryKeyData& key) {
    std::uint64_t type = 0;
    std::string name;
    RegistryValue value;
    if (!reader.Literal(' ') || !reader.Number(type) || !reader.Literal(' ') || !reader.Blob(name) ||
        !reader.Literal(' ') || !reader.Blob(value.data) || !reader.Literal('\n')) {
        return false;
    }
    if (type != static_cast<std::uint64_t>(RegistryType::String) &&
        type != static_cast<std::uint64_t>(RegistryType::Binary)) {
        return false;
    }
    value.type = static_cast<RegistryType>(type);
    SetNamedValue(key, name, std::move(value));
    return true;
}

// Closes a descriptor that is not negative when it goes out of scope, so Load's early returns
// leave nothing open.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Like mkdir -p with mode 0700: the folder holds the user's settings only.
bool MakeFolders(const std::string& folder) {
    // Each prefix that ends before a '/' or at the end of the path is created. Starting at 1 keeps
    // a leading '/' from making an empty prefix: "/a/b" makes "/a", then "/a/b".
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end != folder.size() && folder[end] != '/') continue;
        const std::string prefix = folder.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) == 0) continue;
        // Existing folders may report EACCES or EROFS instead of EEXIST; only a folder counts.
        struct stat info {};
        if (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    }
    return true;
}

// Unlike a full path, a bare name gives "." and a file in the root gives "/", both folders
// MakeFolders accepts.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string HomeFolder() {
    // HOME wins when it is set and not empty; otherwise the password entry of the real user id is
    // used. Empty when neither gives a folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

struct CurrentUserState {
    std::mutex mutex;
    std::shared_ptr<RegistryStore> override;
    std::shared_ptr<RegistryStore> store;
    std::string path;
};

// A function-local static: built on first use, and its construction is thread-safe under C++11.
CurrentUserState& CurrentUserStateInstance() {
    static CurrentUserState state;
    return state;
}

}  // namespace

// The root key, with an empty path, is present in every tree.
RegistryTree::RegistryTree() { keys.try_emplace(""); }

// Drops empty segments, so leading, trailing and doubled backslashes vanish: "\\A\\\\B\\" gives
// "A\\B". The loop ends once start passes the size.
std::string NormaliseRegistryPath(std::string_view path) {
    std::string result;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            if (!result.empty()) result += '\\';
            result += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return result;
}

// Writes the header, then "K <len>:<path>\n" for each key, followed by that key's values as "V
// <type> <len>:<name> <len>:<data>\n". For example, key "Software\\X" gives "K 10:Software\\X\n".
std::string SerializeRegistryTree(const RegistryTree& tree) {
    std::string out(kFileHeader);
    for (const auto& [folded, key] : tree.keys) {
        out += "K ";
        AppendBlob(out, key.path);
        out += '\n';
        for (const auto& [foldedName, named] : key.values) {
            out += "V ";
            out += std::to_string(static_cast<std::uint32_t>(named.value.type));
            out += ' ';
            AppendBlob(out, named.name);
            out += ' ';
            AppendBlob(out, named.value.data);
            out += '\n';
        }
    }
    return out;
}

// Reading stops at the first record that does not parse and keeps what came before it. That is how
// a truncated file, or one cut at kMaxFileSize, is read. A V before any K also stops the read.
// EnsureKey restores missing parents.
RegistryTree ParseRegistryTree(std::string_view bytes) {
    RegistryTree tree;
    if (!bytes.starts_with(kFileHeader)) return tree;
    RecordReader reader(bytes.substr(kFileHeader.size()));
    RegistryKeyData* current = nullptr;
    while (!reader.AtEnd()) {
        if (reader.Literal('K')) {
            std::string path;
            if (!reader.Literal(' ') || !reader.Blob(path) || !reader.Literal('\n')) break;
            current = &EnsureKey(tree, NormaliseRegistryPath(path));
        } else if (current != nullptr && reader.Literal('V')) {
            if (!ReadValueRecord(reader, *current)) break;
        } else {
            break;
        }
    }
    return tree;
}

bool MemoryRegistryBackend::Save(const RegistryTree& tree) {
    tree_ = tree;
    return true;
}

std::optional<RegistryTree> FileRegistryBackend::Load() {
    // Once, when the program first reads its settings: the folder is its own, the one this
    // load reads anyway (see docs/ARCHITECTURE.md on why that does not block the window).
    std::call_once(swept_, [this] { RemoveAbandonedTemporaries(FolderOf(path_)); });
    // Non-blocking so a FIFO planted at the path cannot hang the open.
    FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) {
        // A missing file or folder means no settings yet, so the tree is empty. Any other failure
        // is nullopt, which makes the store unreadable and refuses changes.
        if (errno == ENOENT || errno == ENOTDIR) return RegistryTree();
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

    std::string bytes;
    char chunk[65536];
    // The last read can overshoot the limit by up to one chunk; the resize below trims the excess.
    // The limit is 16 MiB, which is 16777216 bytes.
    while (bytes.size() < kMaxFileSize) {
        const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (bytes.size() > kMaxFileSize) bytes.resize(kMaxFileSize);
    return ParseRegistryTree(bytes);
}

bool FileRegistryBackend::Save(const RegistryTree& tree) {
    // The folder chain is created with mode 0700 first, since AtomicFile makes its temporary in
    // the target's folder.
    if (!MakeFolders(FolderOf(path_))) return false;
    // The settings hold the FTP login: readable by their owner only. They are saved on the
    // window's thread (every run start saves them), which must not wait for the disk, so
    // nothing is synced: the rename of the whole, closed temporary is what keeps the file the
    // old one or the new one when the program dies; a power cut may cost the last save.
    AtomicWriteOptions options;
    options.fixedMode = 0600;
    options.sync = AtomicSync::Never;
    options.removeAbandonedTemporaries = false;
    return WriteFileAtomically(
        path_, [&](AtomicFile& file) { return file.Write(SerializeRegistryTree(tree)); }, options);
}

RegistryStore::RegistryStore(std::unique_ptr<RegistryBackend> backend) : backend_(std::move(backend)) {}

std::shared_ptr<RegistryStore> RegistryStore::Create(std::unique_ptr<RegistryBackend> backend) {
    return std::shared_ptr<RegistryStore>(new RegistryStore(std::move(backend)));
}

std::shared_ptr<RegistryStore> RegistryStore::CreateInMemory() {
    return Create(std::make_unique<MemoryRegistryBackend>());
}

std::shared_ptr<RegistryStore> RegistryStore::CreateAtFile(std::string path) {
    return Create(std::make_unique<FileRegistryBackend>(std::move(path)));
}

std::string RegistryStore::UserFilePath() {
    if (const char* file = std::getenv("KELVARA_REGISTRY_FILE"); file != nullptr && file[0] != '\0') {
        return file;
    }
    // Relative XDG_CONFIG_HOME values are invalid by the XDG rules and are ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/" + std::string(kUserFileTail);
    }
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    return home + "/.config/" + std::string(kUserFileTail);
}

std::shared_ptr<RegistryStore> RegistryStore::CurrentUser() {
    CurrentUserState& state = CurrentUserStateInstance();
    std::lock_guard lock(state.mutex);
    // An override set by OverrideCurrentUser replaces the user store until it is cleared with
    // null.
    if (state.override) return state.override;
    const std::string path = UserFilePath();
    // The store is rebuilt only when the settings path has changed since the last call, for
    // example through the environment; otherwise every caller shares one store.
    if (!state.store || path != state.path) {
        // Without a home folder the settings last for this run only.
        state.store = path.empty() ? CreateInMemory() : CreateAtFile(path);
        state.path = path;
    }
    return state.store;
}

void RegistryStore::OverrideCurrentUser(std::shared_ptr<RegistryStore> store) {
    CurrentUserState& state = CurrentUserStateInstance();
    std::lock_guard lock(state.mutex);
    state.override = std::move(store);
}

std::shared_ptr<RegistryStore> RegistryStore::CurrentUserOverride() {
    CurrentUserState& state = CurrentUserStateInstance();
    std::lock_guard lock(state.mutex);
    return state.override;
}

// keyPath is expected already normalised, as every caller passes it. Deleting from a missing key
// does nothing.
void RegistryStore::ApplyChange(RegistryTree& tree, const PendingChange& change) {
    switch (change.kind) {
        case PendingChange::Kind::CreateKey: EnsureKey(tree, change.keyPath); break;
        case PendingChange::Kind::SetValue:
            SetNamedValue(EnsureKey(tree, change.keyPath), change.name, change.value);
            break;
        case PendingChange::Kind::DeleteValue:
            if (const auto key = tree.keys.find(ToLower(change.keyPath)); key != tree.keys.end()) {
                key->second.values.erase(ToLower(change.name));
            }
            break;
    }
}

// On failure the old tree stays in memory, but readable_ turns false.
bool RegistryStore::ReloadLocked() {
    std::optional<RegistryTree> loaded = backend_->Load();
    readable_ = loaded.has_value();
    if (readable_) tree_ = std::move(*loaded);
    return readable_;
}

// Inside a batch there is no reload, so the batch's reads see its own changes.
bool RegistryStore::RefreshLocked() { return batchDepth_ > 0 ? readable_ : ReloadLocked(); }

// tree_ changes only after the save succeeds, so the memory never shows what the disk refused.
bool RegistryStore::CommitLocked(const RegistryTree& changed) {
    if (!backend_->Save(changed)) return false;
    tree_ = changed;
    return true;
}

// Inside a batch the change goes to tree_ at once and is kept for replay when the batch commits.
bool RegistryStore::ApplyLocked(PendingChange change) {
    if (batchDepth_ > 0) {
        ApplyChange(tree_, change);
        batchChanges_.push_back(std::move(change));
        return true;
    }
    RegistryTree changed = tree_;
    ApplyChange(changed, change);
    return CommitLocked(changed);
}

void RegistryStore::BeginBatchLocked() {
    // Only the outermost batch reloads and keeps the base to roll back to; nested ones just count.
    if (batchDepth_++ > 0) return;
    ReloadLocked();
    batchDoomed_ = false;
    batchBase_ = tree_;
    batchChanges_.clear();
}

// Inner commits only count down. The outermost commit reloads the file and replays the changes on
// it, so values another process wrote meanwhile are kept, and it saves once. A doomed batch, an
// unreadable file or a failed save puts tree_ back to the base or to the stored tree.
bool RegistryStore::CommitBatchLocked() {
    if (--batchDepth_ > 0) return true;
    std::vector<PendingChange> changes = std::move(batchChanges_);
    batchChanges_.clear();
    if (batchDoomed_) {
        tree_ = std::move(batchBase_);
        return false;
    }
    if (changes.empty()) return true;

    std::optional<RegistryTree> stored = backend_->Load();
    readable_ = stored.has_value();
    if (!readable_) {
        tree_ = std::move(batchBase_);
        return false;
    }
    RegistryTree changed = *stored;
    for (const PendingChange& change : changes) ApplyChange(changed, change);
    // When the replay leaves the stored tree unchanged, nothing is written to disk.
    if (changed == *stored) {
        tree_ = std::move(changed);
        return true;
    }
    if (!backend_->Save(changed)) {
        tree_ = std::move(*stored);
        return false;
    }
    tree_ = std::move(changed);
    return true;
}

void RegistryStore::AbandonBatchLocked() {
    // An inner abandon dooms the outer batch, whose commit then rolls back everything.
    if (--batchDepth_ > 0) {
        batchDoomed_ = true;
        return;
    }
    batchChanges_.clear();
    tree_ = std::move(batchBase_);
}

std::optional<RegistryKey> RegistryStore::OpenKey(std::string_view path) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    const RegistryKeyData* key = FindKey(tree_, path);
    if (key == nullptr) return std::nullopt;
    return RegistryKey(shared_from_this(), key->path);
}

std::optional<RegistryKey> RegistryStore::CreateKey(std::string_view path) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    if (const RegistryKeyData* key = FindKey(tree_, path)) return RegistryKey(shared_from_this(), key->path);
    // Saving writes the whole tree in memory, so a file that could not be read is never replaced
    // by a tree lacking its contents.
    if (!readable_) return std::nullopt;
    const std::string normalised = NormaliseRegistryPath(path);
    if (!ApplyLocked(PendingChange{PendingChange::Kind::CreateKey, normalised, {}, {}})) return std::nullopt;
    // The returned key carries the stored spelling of the path.
    return RegistryKey(shared_from_this(), FindKey(tree_, normalised)->path);
}

bool RegistryStore::KeyExists(std::string_view path) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return FindKey(tree_, path) != nullptr;
}

std::optional<RegistryValue> RegistryStore::QueryValue(std::string_view keyPath, std::string_view name) {
    std::lock_guard lock(mutex_);
    // Reads the tree in memory without reloading it.
    const RegistryValue* value = FindValue(tree_, keyPath, name);
    if (value == nullptr) return std::nullopt;
    return *value;
}

bool RegistryStore::SetValue(std::string_view keyPath, std::string_view name, const RegistryValue& value) {
    std::lock_guard lock(mutex_);
    // An unreadable file refuses the write, as in CreateKey.
    if (!RefreshLocked()) return false;
    // Saving settings rewrites every value; unchanged ones need no disk write.
    if (const RegistryValue* stored = FindValue(tree_, keyPath, name); stored != nullptr && *stored == value) {
        return true;
    }
    // Another process may have rewritten the file without the key; writing recreates it.
    return ApplyLocked(
        PendingChange{PendingChange::Kind::SetValue, NormaliseRegistryPath(keyPath), std::string(name), value});
}

bool RegistryStore::DeleteValue(std::string_view keyPath, std::string_view name) {
    std::lock_guard lock(mutex_);
    // A value that is absent gives false, and nothing is written.
    if (!RefreshLocked() || FindValue(tree_, keyPath, name) == nullptr) return false;
    return ApplyLocked(
        PendingChange{PendingChange::Kind::DeleteValue, NormaliseRegistryPath(keyPath), std::string(name), {}});
}

// The batch's Locked calls run with lock_ taken on the store's mutex.
RegistryBatch::RegistryBatch(RegistryStore& store) : store_(store.shared_from_this()), lock_(store.mutex_) {
    store_->BeginBatchLocked();
}

RegistryBatch::~RegistryBatch() {
    // A batch destroyed without Commit is abandoned.
    if (!ended_) store_->AbandonBatchLocked();
}

bool RegistryBatch::Commit() {
    // A batch commits at most once; a second call returns false.
    if (ended_) return false;
    ended_ = true;
    return store_->CommitBatchLocked();
}

// Every lookup goes through the store by path, so the key sees later changes.
std::optional<RegistryValue> RegistryKey::QueryValue(std::string_view name) const {
    return store_->QueryValue(path_, name);
}

bool RegistryKey::SetValue(std::string_view name, RegistryType type, std::string_view data) const {
    return store_->SetValue(path_, name, RegistryValue{type, std::string(data)});
}

bool RegistryKey::DeleteValue(std::string_view name) const { return store_->DeleteValue(path_, name); }

}  // namespace kelvara
