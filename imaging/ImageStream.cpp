#include "imaging/ImageStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/types.h>

namespace kelvara {
namespace {

constexpr std::int64_t kGrowthStep = 4096;
// Keeps every offset sum below the overflow point of a 64-bit signed value.
constexpr std::int64_t kMaxBlockBytes = std::numeric_limits<std::int64_t>::max() - kGrowthStep;

// size x count in bytes, or the largest value when the product does not fit: such a request
// can never be served in full, so treating it as "everything" gives the C runtime's answer.
std::uint64_t RequestBytes(std::size_t itemSize, std::size_t itemCount) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(std::uint64_t{itemSize}, std::uint64_t{itemCount}, &bytes)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return bytes;
}

}  // namespace

ImageStream::ImageStream(StreamKind kind) : kind_(kind) {}

ImageStream::ImageStream(std::FILE* file) : handle_(file), kind_(StreamKind::File), notOwned_(true) {}

ImageStream::ImageStream(void* block, std::int64_t size)
    : handle_(block), kind_(StreamKind::Memory), notOwned_(true), fixedBlock_(true) {
    used_ = allocated_ = (block != nullptr && size > 0) ? size : 0;
}

ImageStream::ImageStream(const void* block, std::int64_t size)
    : ImageStream(const_cast<void*>(block), size) {
    readOnly_ = true;
}

ImageStream::~ImageStream() { Close(); }

void ImageStream::MoveFrom(ImageStream& other) {
    if (&other == this) return;
    Close();
    handle_ = other.handle_;
    kind_ = other.kind_;
    position_ = other.position_;
    used_ = other.used_;
    allocated_ = other.allocated_;
    notOwned_ = other.notOwned_;
    fixedBlock_ = other.fixedBlock_;
    readOnly_ = other.readOnly_;
    // The other stream is left an empty owning stream of its kind: it answers as one without
    // a handle and frees nothing.
    other.handle_ = nullptr;
    other.position_ = other.used_ = other.allocated_ = 0;
    other.notOwned_ = other.fixedBlock_ = other.readOnly_ = false;
}

void* ImageStream::Open(const char* name, const char* mode) {
    if (handle_ != nullptr) return handle_;
    if (kind_ == StreamKind::File) {
        if (name == nullptr || mode == nullptr) return nullptr;
        handle_ = std::fopen(name, mode);
    } else {
        handle_ = std::malloc(0);
        position_ = used_ = allocated_ = 0;
    }
    // What the stream opened itself, it owns.
    if (handle_ != nullptr) notOwned_ = fixedBlock_ = readOnly_ = false;
    return handle_;
}

int ImageStream::Close() {
    if (notOwned_) return -1;
    if (handle_ == nullptr) return 0;
    int result = 0;
    if (kind_ == StreamKind::File) {
        result = std::fclose(File());
    } else {
        std::free(handle_);
    }
    handle_ = nullptr;
    position_ = used_ = allocated_ = 0;
    return result;
}

std::size_t ImageStream::Read(void* buffer, std::size_t itemSize, std::size_t itemCount) {
    if (handle_ == nullptr || buffer == nullptr) return 0;
    if (kind_ == StreamKind::File) return std::fread(buffer, itemSize, itemCount, File());
    return MemoryRead(buffer, itemSize, itemCount);
}

std::size_t ImageStream::MemoryRead(void* buffer, std::size_t itemSize, std::size_t itemCount) {
    if (itemSize == 0 || itemCount == 0 || position_ >= used_) return 0;
    const auto available = static_cast<std::uint64_t>(used_ - position_);
    const std::uint64_t bytes = std::min(RequestBytes(itemSize, itemCount), available);
    std::memcpy(buffer, static_cast<const std::uint8_t*>(handle_) + position_, bytes);
    position_ += static_cast<std::int64_t>(bytes);
    // A trailing partial item is consumed but not counted, as fread does.
    return bytes / itemSize;
}

std::size_t ImageStream::Write(const void* buffer, std::size_t itemSize, std::size_t itemCount) {
    if (handle_ == nullptr || buffer == nullptr) return 0;
    if (kind_ == StreamKind::File) return std::fwrite(buffer, itemSize, itemCount, File());
    return MemoryWrite(buffer, itemSize, itemCount);
}

std::size_t ImageStream::MemoryWrite(const void* buffer, std::size_t itemSize, std::size_t itemCount) {
    if (readOnly_ || itemSize == 0 || itemCount == 0) return 0;
    const std::uint64_t wanted = RequestBytes(itemSize, itemCount);
    const bool fits = position_ <= kMaxBlockBytes &&
                      wanted <= static_cast<std::uint64_t>(kMaxBlockBytes - position_) &&
                      EnsureRoom(position_ + static_cast<std::int64_t>(wanted));
    // When the block cannot hold everything, write what fits and report the short count.
    const std::int64_t room = std::max<std::int64_t>(allocated_ - position_, 0);
    const std::uint64_t bytes = fits ? wanted : std::min(wanted, static_cast<std::uint64_t>(room));
    if (bytes == 0) return 0;

    auto* block = static_cast<std::uint8_t*>(handle_);
    // A seek past the end leaves a gap; it reads back as zeros, never as stale heap bytes.
    if (position_ > used_) std::memset(block + used_, 0, static_cast<std::size_t>(position_ - used_));
    std::memcpy(block + position_, buffer, bytes);
    position_ += static_cast<std::int64_t>(bytes);
    used_ = std::max(used_, position_);
    return bytes / itemSize;
}

bool ImageStream::EnsureRoom(std::int64_t end) {
    if (end <= allocated_) return true;
    if (fixedBlock_ || end > kMaxBlockBytes) return false;
    // Fixed steps from the current allocation, never doubling.
    const std::int64_t steps = (end - allocated_ + kGrowthStep - 1) / kGrowthStep;
    const std::int64_t newSize = allocated_ + steps * kGrowthStep;
    if (static_cast<std::uint64_t>(newSize) > std::numeric_limits<std::size_t>::max()) return false;
    void* grown = std::realloc(handle_, static_cast<std::size_t>(newSize));
    if (grown == nullptr) return false;
    handle_ = grown;
    allocated_ = newSize;
    return true;
}

void* ImageStream::Reserve(std::int64_t needed) {
    if (kind_ == StreamKind::File || handle_ == nullptr) return handle_;
    // A const block is never handed out for writing.
    return !readOnly_ && EnsureRoom(needed) ? handle_ : nullptr;
}

int ImageStream::Seek(std::int64_t offset, int origin) {
    if (handle_ == nullptr) return 0;
    if (kind_ == StreamKind::File) return fseeko(File(), static_cast<off_t>(offset), origin);
    std::int64_t base = 0;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = position_; break;
        case SEEK_END: base = used_; break;
        default: return -1;
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
    position_ = target;
    return 0;
}

std::int64_t ImageStream::Tell() {
    if (handle_ == nullptr) return -1;
    if (kind_ == StreamKind::File) return ftello(File());
    return position_;
}

int ImageStream::GetPosition(std::int64_t* position) {
    if (handle_ == nullptr || position == nullptr) return -1;
    const std::int64_t current = Tell();
    if (current < 0) return -1;
    *position = current;
    return 0;
}

std::int64_t ImageStream::Size() {
    if (handle_ == nullptr) return -1;
    if (kind_ == StreamKind::Memory) return used_;
    std::FILE* file = File();
    const off_t current = ftello(file);
    if (current < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    if (fseeko(file, current, SEEK_SET) != 0) return -1;
    return end;
}

int ImageStream::Flush() {
    if (handle_ == nullptr) return -1;
    return kind_ == StreamKind::File ? std::fflush(File()) : 0;
}

int ImageStream::AtEnd() {
    if (handle_ == nullptr) return -1;
    if (kind_ == StreamKind::File) return std::feof(File());
    return position_ >= used_ ? 1 : 0;
}

int ImageStream::HasError() {
    if (handle_ == nullptr) return -1;
    return kind_ == StreamKind::File ? std::ferror(File()) : 0;
}

int ImageStream::PutByte(int c) {
    if (handle_ == nullptr) return -1;
    if (kind_ == StreamKind::File) return std::fputc(c, File());
    const auto byte = static_cast<std::uint8_t>(c);
    return MemoryWrite(&byte, 1, 1) == 1 ? byte : -1;
}

int ImageStream::GetByteSlow() {
    if (handle_ == nullptr || kind_ == StreamKind::Memory) return -1;
    // A stream is used by one thread at a time, so the per-byte lock of fgetc buys nothing.
    return getc_unlocked(File());
}

}  // namespace kelvara
