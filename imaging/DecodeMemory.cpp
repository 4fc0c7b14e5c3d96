/*
 * Each thread keeps a chain of DecodeMemoryScope objects, and counts go to the innermost one: the
 * constructor links itself in front of the current scope and the destructor restores it. Claims
 * check the bytes against the limit left and record the peak, and releases subtract without going
 * below zero. The image allocators claim the allocator's usable size, so the later free releases
 * the same count.
 */
#include "imaging/DecodeMemory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kelvara {
namespace {

// Innermost scope of this thread; null means nothing is limited or counted.
thread_local DecodeMemoryScope* t_scope = nullptr;

}  // namespace

DecodeMemoryScope::DecodeMemoryScope(std::int64_t limitBytes) : limit_(limitBytes), outer_(t_scope) {
    t_scope = this;
}

// Restores the outer scope, so scopes on a thread must end in reverse order of their start.
DecodeMemoryScope::~DecodeMemoryScope() { t_scope = outer_; }

bool ClaimDecodeMemory(std::int64_t bytes) {
    DecodeMemoryScope* scope = t_scope;
    if (scope == nullptr || bytes <= 0) return true;
    // Compared as a difference so held plus bytes cannot overflow: limit 100, held 60, bytes 50
    // gives 50 > 40, refused, and held stays 60.
    if (scope->limit_ > 0 && bytes > scope->limit_ - scope->held_) {
        scope->exceeded_ = true;
        return false;
    }
    scope->held_ += bytes;
    scope->peak_ = std::max(scope->peak_, scope->held_);
    return true;
}

void ReleaseDecodeMemory(std::int64_t bytes) {
    DecodeMemoryScope* scope = t_scope;
    if (scope == nullptr || bytes <= 0) return;
    scope->held_ = std::max<std::int64_t>(0, scope->held_ - bytes);
}

std::int64_t DecodeMemoryLeft() {
    const DecodeMemoryScope* scope = t_scope;
    if (scope == nullptr || scope->limit_ <= 0) return -1;
    return std::max<std::int64_t>(0, scope->limit_ - scope->held_);
}

std::string BeyondLimitText(std::int64_t bytes) {
    constexpr std::int64_t kMegabyte = std::int64_t{1} << 20;
    // Rounds up, so 1 byte reads as 1 MB; a negative count reads as 0.
    const std::int64_t megabytes = (std::max<std::int64_t>(bytes, 0) + kMegabyte - 1) / kMegabyte;
    return "needs " + std::to_string(megabytes) + " MB to read, more than the limit";
}

void* AllocateImageMemory(std::size_t bytes, bool zeroed) {
    void* block = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (block == nullptr) return nullptr;
    // What the allocator really gave, so that the free gives back the same count.
    if (!ClaimDecodeMemory(static_cast<std::int64_t>(::malloc_usable_size(block)))) {
        // Freed directly rather than through FreeImageMemory, since the refused claim counted
        // nothing.
        std::free(block);
        return nullptr;
    }
    return block;
}

void FreeImageMemory(void* block) {
    if (block == nullptr) return;
    ReleaseDecodeMemory(static_cast<std::int64_t>(::malloc_usable_size(block)));
    std::free(block);
}

}  // namespace kelvara
