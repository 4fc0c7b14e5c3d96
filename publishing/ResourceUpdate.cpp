/*
 * Rewrites an ELF executable with a new resource table. Begin copies the image up to the old
 * container's start into a ReplacementFile beside the file. Add writes each resource's bytes at
 * once and records its entry. Commit copies the original resources that were not replaced, appends
 * the encoded table and renames the new file over the old. kept_ holds original entries still to
 * copy, written_ the entries whose bytes are already out, and outputSize_ the offset of the next
 * byte. The state goes from Idle to Open to Committed, or to Failed from any step, after which
 * every call refuses.
 */
#include "publishing/ResourceUpdate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "publishing/ReplacementFile.h"
#include "utilities/RegularFile.h"

namespace kelvara {
namespace {

// What the table can hold: a 16-bit number or a name of 1 to kMaxResourceIdText bytes.
bool IsValidId(const ResourceId& id) {
    // A number must lie in 0 to 65535.
    if (id.IsNumber()) return id.Number() >= 0 && id.Number() <= UINT16_MAX;
    return !id.Name().empty() && id.Name().size() <= kMaxResourceIdText;
}

bool SameKey(const ResourceEntry& entry, const ResourceId& type, const ResourceId& name, std::uint16_t language) {
    // Language is part of the key, so the same type and name in another language is a separate
    // resource.
    return entry.type == type && entry.name == name && entry.language == language;
}

}  // namespace

ResourceUpdate::ResourceUpdate() = default;
ResourceUpdate::~ResourceUpdate() = default;

bool ResourceUpdate::Fail(std::string message) {
    state_ = State::Failed;
    // The executable may be the caller's own temporary: the message names the file the
    // caller makes of it.
    if (shownPath_ != path_) {
        // Each occurrence of path_ becomes shownPath_. The search resumes after the inserted text,
        // so a shown path that contains path_ is not replaced again. With path_ "/out/x.tmp" and
        // shownPath_ "/out/x", "cannot open /out/x.tmp: ..." becomes "cannot open /out/x: ...".
        for (std::size_t at = message.find(path_); at != std::string::npos;
             at = message.find(path_, at + shownPath_.size())) {
            message.replace(at, path_.size(), shownPath_);
        }
    }
    error_ = std::move(message);
    // The original file has not been written at this point; only the new file beside it is
    // dropped.
    output_.reset();  // removes the temporary file
    return false;
}

// Adding and committing go on only while every step so far has succeeded.
bool ResourceUpdate::IsOpen() {
    switch (state_) {
        case State::Open: return true;
        case State::Idle: error_ = "no update was begun"; return false;
        case State::Committed: error_ = "the update was committed already"; return false;
        case State::Failed: return false;  // the first failure's message stays
    }
    return false;
}

bool ResourceUpdate::Begin(const std::string& executablePath, const std::string& shownPath) {
    // Everything from an earlier update is cleared, so one object can begin again after a failure
    // or a commit.
    output_.reset();
    kept_.clear();
    written_ = ResourceDirectory();
    error_.clear();
    path_ = executablePath;
    shownPath_ = shownPath.empty() ? executablePath : shownPath;
    // Kept open until Commit, because CopyKeptResources reads the original resources from it then.
    original_ = std::make_unique<RegularFile>(executablePath);
    if (!original_->IsOpen()) return Fail("cannot open " + executablePath + ": " + std::strerror(original_->Error()));
    const DescriptorByteSource source(original_->Descriptor(), original_->Size());
    std::string error;
    if (!ReadResourceDirectory(source, originalDirectory_, error)) return Fail(executablePath + ": " + error);
    // At first every original resource is kept; Add removes the ones it replaces.
    kept_ = originalDirectory_.entries;

    output_ = std::make_unique<ReplacementFile>();
    if (!output_->Create(executablePath, kNewProgramMode, error, WithExecuteBits)) return Fail(error);
    // The ELF image itself, without the old table.
    std::string chunk;
    // Copies bytes [0, containerStart) in chunks of at most 1 MiB. For a containerStart of 2.5 MiB
    // that is 1 MiB, 1 MiB, then 0.5 MiB; for 0 nothing is copied.
    for (std::uint64_t copied = 0; copied < originalDirectory_.containerStart; copied += chunk.size()) {
        chunk.resize(std::min<std::uint64_t>(originalDirectory_.containerStart - copied, 1u << 20));
        if (!source.Read(copied, chunk.data(), chunk.size())) return Fail("cannot read " + executablePath);
        if (!output_->Write(chunk)) return Fail("cannot write beside " + executablePath + ": " + std::strerror(errno));
    }
    // The new container begins where the old one began.
    outputSize_ = originalDirectory_.containerStart;
    written_.containerStart = outputSize_;
    state_ = State::Open;
    return true;
}

bool ResourceUpdate::WriteData(ResourceEntry entry, std::string_view bytes) {
    // The bytes are written before the entry is recorded, so a failed write leaves no entry. The
    // offset is the size before these bytes, which is where they start.
    if (!output_->Write(bytes)) return Fail("cannot write beside " + path_ + ": " + std::strerror(errno));
    entry.offset = outputSize_;
    // The cast cannot lose bits: Add refuses anything above UINT32_MAX.
    entry.size = static_cast<std::uint32_t>(bytes.size());
    entry.crc = ResourceCrc(0, bytes);
    outputSize_ += bytes.size();
    written_.entries.push_back(std::move(entry));
    return true;
}

bool ResourceUpdate::Add(const ResourceId& type, const ResourceId& name, std::uint16_t language,
                         std::string_view bytes) {
    if (!IsOpen()) return false;
    if (!IsValidId(type) || !IsValidId(name)) return Fail("invalid resource type or name");
    if (bytes.size() > UINT32_MAX) return Fail("resource " + DescribeResourceId(name) + " is larger than 4 GiB");
    auto matches = [&](const ResourceEntry& entry) { return SameKey(entry, type, name, language); };
    // Dropped from kept_, the original's bytes for this key are not copied at Commit.
    std::erase_if(kept_, matches);
    // A resource added twice in one update: the later bytes win, the earlier stay unused.
    std::erase_if(written_.entries, matches);
    ResourceEntry entry;
    entry.type = type;
    entry.name = name;
    entry.language = language;
    return WriteData(std::move(entry), bytes);
}

bool ResourceUpdate::AddFile(const ResourceId& type, const ResourceId& name, std::uint16_t language,
                             const std::string& path) {
    if (!IsOpen()) return false;
    RegularFile file(path);
    std::string bytes;
    if (!file.IsOpen()) return Fail("cannot open " + path + ": " + std::strerror(file.Error()));
    // The whole file is read into memory. An unreadable file fails the whole update, not just this
    // resource.
    if (!file.ReadAll(bytes)) return Fail("cannot read " + path + ": " + std::strerror(errno));
    return Add(type, name, language, bytes);
}

bool ResourceUpdate::CopyKeptResources() {
    const DescriptorByteSource source(original_->Descriptor(), original_->Size());
    std::string bytes;
    std::string error;
    // Kept resources land after all added ones, in their original order.
    for (const ResourceEntry& entry : kept_) {
        // Checked as it is copied, so a damaged resource is never passed on as good.
        if (!ReadResourceData(source, entry, bytes, error)) return Fail(path_ + ": " + error);
        if (!WriteData(entry, bytes)) return false;
    }
    kept_.clear();
    return true;
}

bool ResourceUpdate::Commit() {
    if (!IsOpen()) return false;
    if (!CopyKeptResources()) return false;
    // The table follows all resource data; outputSize_ is now the offset where the table is
    // written.
    if (!output_->Write(EncodeResourceDirectory(written_, outputSize_))) {
        return Fail("cannot write beside " + path_ + ": " + std::strerror(errno));
    }
    std::string error;
    if (!output_->Replace(error)) return Fail(error);
    // Releasing the temporary handle and the original descriptor follows the rename. The Committed
    // state then makes any later Add or Commit refuse.
    output_.reset();
    original_.reset();
    state_ = State::Committed;
    return true;
}

}  // namespace kelvara
