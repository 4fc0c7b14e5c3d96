// What one decode may hold. A batch run admits a file by the estimate its header gives, and the
// decode must hold to it: a thread sets a limit around a decode (DecodeMemoryScope), and the
// image library's allocations made on that thread count against it: pictures and their
// planes, the codecs' own buffers, libjpeg's memory. An allocation that would pass the limit
// fails, so a file that surprises its header (a later scan, a later image, a library's buffer)
// fails by name instead of taking the machine. Without a scope nothing is limited or counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvara {

// The error text of a decode that was refused memory beyond its limit.
inline constexpr const char* kBeyondHeaderMemoryText = "needs more memory than its header says";

// The error text of a picture that cannot be read in memory, its decode needing `bytes` where
// one picture, or one block beside it, may hold no more: "needs N MB to read, more than the
// limit" (whole megabytes of 2^20 bytes, rounded up).
std::string BeyondLimitText(std::int64_t bytes);

// The limit of the decodes on the constructing thread while it lives; scopes nest, the inner
// one standing for its time. A limit of 0 or less limits nothing and only counts.
class DecodeMemoryScope {
public:
    explicit DecodeMemoryScope(std::int64_t limitBytes);
    ~DecodeMemoryScope();
    DecodeMemoryScope(const DecodeMemoryScope&) = delete;
    DecodeMemoryScope& operator=(const DecodeMemoryScope&) = delete;

    // The most the counted allocations held at once inside the scope.
    std::int64_t PeakBytes() const { return peak_; }
    // An allocation was refused for passing the limit.
    bool Exceeded() const { return exceeded_; }

private:
    friend bool ClaimDecodeMemory(std::int64_t bytes);
    friend void ReleaseDecodeMemory(std::int64_t bytes);
    friend std::int64_t DecodeMemoryLeft();

    std::int64_t limit_;
    std::int64_t held_ = 0;
    std::int64_t peak_ = 0;
    bool exceeded_ = false;
    DecodeMemoryScope* outer_;
};

// Counts bytes about to be allocated against this thread's scope: false, nothing counted and
// the scope marked exceeded, when they would pass its limit. True without a scope.
bool ClaimDecodeMemory(std::int64_t bytes);
// Gives counted bytes back (never below nothing: a block from before the scope may be freed
// inside it).
void ReleaseDecodeMemory(std::int64_t bytes);
// What this thread's limit still allows; -1 without a limit.
std::int64_t DecodeMemoryLeft();

// A claim held while it lives, for a codec's buffer; check it before allocating.
class DecodeMemoryClaim {
public:
    explicit DecodeMemoryClaim(std::int64_t bytes) : bytes_(ClaimDecodeMemory(bytes) ? bytes : -1) {}
    ~DecodeMemoryClaim() {
        if (bytes_ > 0) ReleaseDecodeMemory(bytes_);
    }
    DecodeMemoryClaim(const DecodeMemoryClaim&) = delete;
    DecodeMemoryClaim& operator=(const DecodeMemoryClaim&) = delete;

    explicit operator bool() const { return bytes_ >= 0; }

private:
    std::int64_t bytes_;
};

// malloc and free for the storage of pictures and planes, counted as above: null when memory
// runs out or the limit would be passed. `zeroed` clears the block.
void* AllocateImageMemory(std::size_t bytes, bool zeroed = false);
void FreeImageMemory(void* block);

}  // namespace kelvara
