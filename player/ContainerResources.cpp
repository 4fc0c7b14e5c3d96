// The glue between the player and the resource container appended to its executable: the one
// place that knows how the file stores its resources.
#include "player/PackageResources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "publishing/container/ResourceContainer.h"
#include "utilities/RegularFile.h"

namespace kelvara {

namespace {

// A range of a byte source; the source outlives it.
class ByteRangeSource : public ByteSource {
public:
    ByteRangeSource(const ByteSource& source, std::uint64_t offset, std::uint64_t size)
        : source_(source), offset_(offset), size_(size) {}

    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* buffer, std::size_t size) const override {
        if (offset > size_ || size_ - offset < size) return false;
        return source_.Read(offset_ + offset, buffer, size);
    }

private:
    const ByteSource& source_;
    std::uint64_t offset_;
    std::uint64_t size_;
};

class ContainerResources : public PackageResources {
public:
    // Reads the resource table of `source`; messages call it `name`.
    bool Open(std::unique_ptr<ByteSource> source, const std::string& name, std::string& error) {
        source_ = std::move(source);
        checker_ = std::make_unique<ResourceDataChecker>(*source_);
        if (IndexRecords(error)) {
            LinkSharedBlocks();
            return true;
        }
        error = name + ": " + error;
        return false;
    }

    // Keeps the file open as long as the resources read from it.
    void Hold(std::unique_ptr<RegularFile> file) { file_ = std::move(file); }

    bool Has(std::uint16_t id) const override { return Find(id) != nullptr; }

    std::unique_ptr<ByteSource> Open(std::uint16_t id, std::uint64_t maxBytes, std::string& error) const override {
        const Slot* slot = Find(id);
        if (slot == nullptr) {
            error = ResourceMissingMessage(id);
            return nullptr;
        }
        if (slot->size > maxBytes) {
            error = ResourceTooLargeMessage(id, slot->size, maxBytes);
            return nullptr;
        }
        ResourceEntry entry;
        entry.type = entry.name = ResourceId(id);
        entry.offset = slot->offset;
        entry.size = slot->size;
        entry.crc = slot->crc;
        if (!checker_->Check(entry, error)) return nullptr;
        return std::make_unique<ByteRangeSource>(*source_, slot->offset, slot->size);
    }

    std::uint16_t SameBytesAs(std::uint16_t id) const override {
        const Slot* slot = Find(id);
        return slot == nullptr ? id : slot->sameBytesAs;
    }

private:
    // Where a numbered resource's data lie.
    struct Slot {
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        bool present = false;
        std::uint16_t sameBytesAs = 0;  // the first number whose data are this block
    };

    // Keeps, for each number, the first record whose type and name are both that number (what
    // packages write); every other record is checked with the table and dropped. The table is
    // walked once, so finding a photo costs the same whatever else the file holds.
    bool IndexRecords(std::string& error) {
        slots_.assign(std::size_t{UINT16_MAX} + 1, Slot{});
        std::uint64_t containerStart = 0;
        const auto keep = [this](ResourceEntry&& entry) {
            if (!entry.type.IsNumber() || !(entry.type == entry.name)) return;
            Slot& slot = slots_[static_cast<std::size_t>(entry.name.Number())];
            if (!slot.present) slot = Slot{entry.offset, entry.size, entry.crc, true, 0};
        };
        if (ReadResourceRecords(*source_, containerStart, keep, error, kMaxPlayerDirectoryBytes) &&
            !CutShort(containerStart, error))
            return true;
        slots_.clear();
        return false;
    }

    // Without a table the file must end where its program does: more bytes are a package
    // whose end (with the table) was lost, which must not pass as the bare player.
    bool CutShort(std::uint64_t containerStart, std::string& error) const {
        if (containerStart != source_->Size()) return false;
        const std::uint64_t programEnd = ElfImageEnd(*source_);
        if (programEnd >= source_->Size()) return false;
        error = "the package is damaged or incomplete: " + std::to_string(source_->Size() - programEnd) +
                " bytes follow the program without a whole resource table";
        return true;
    }

    // Links each number to the first one whose data are the same block (offset and size).
    void LinkSharedBlocks() {
        std::vector<std::uint16_t> numbers;
        for (std::size_t id = 0; id < slots_.size(); ++id)
            if (slots_[id].present) numbers.push_back(static_cast<std::uint16_t>(id));
        const auto block = [this](std::uint16_t id) { return std::pair(slots_[id].offset, slots_[id].size); };
        std::stable_sort(numbers.begin(), numbers.end(),
                         [&block](std::uint16_t a, std::uint16_t b) { return block(a) < block(b); });
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const bool startsBlock = i == 0 || block(numbers[i - 1]) != block(numbers[i]);
            slots_[numbers[i]].sameBytesAs = startsBlock ? numbers[i] : slots_[numbers[i - 1]].sameBytesAs;
        }
    }

    const Slot* Find(std::uint16_t id) const { return slots_.empty() || !slots_[id].present ? nullptr : &slots_[id]; }

    std::unique_ptr<RegularFile> file_;
    std::unique_ptr<ByteSource> source_;
    // Remembers each block's check: a package may point every photo at one large block.
    std::unique_ptr<ResourceDataChecker> checker_;
    std::vector<Slot> slots_;
};

// The name messages give a file. The player reads its own file as /proc/self/exe, which
// tells the person who started it nothing; they are given the file it links to.
std::string FileNameForMessages(const std::string& path) {
    if (path != kOwnPlayerFile) return path;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return error ? path : target.string();
}

}  // namespace

std::unique_ptr<PackageResources> OpenPackageResources(const std::string& path, std::string& error) {
    const std::string name = FileNameForMessages(path);
    auto file = std::make_unique<RegularFile>(path);
    if (!file->IsOpen()) {
        error = "cannot open " + name + ": " + std::strerror(file->Error());
        return nullptr;
    }
    auto source = std::make_unique<DescriptorByteSource>(file->Descriptor(), file->Size());
    auto resources = std::make_unique<ContainerResources>();
    resources->Hold(std::move(file));
    if (!resources->Open(std::move(source), name, error)) return nullptr;
    return resources;
}

std::unique_ptr<PackageResources> OpenPackageResources(std::unique_ptr<ByteSource> source, const std::string& name,
                                                       std::string& error) {
    auto resources = std::make_unique<ContainerResources>();
    if (!resources->Open(std::move(source), name, error)) return nullptr;
    return resources;
}

}  // namespace kelvara
