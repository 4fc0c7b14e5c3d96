// The one byte stream of the image library: a C runtime FILE somebody else opened, or a
// memory block. It mirrors the C runtime's stream calls so a codec is written once for files
// and memory alike. Offsets and sizes are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kelvara {

enum class StreamKind : std::int32_t { File = 0, Memory = 1 };

class ImageStream {
public:
    // An empty owning stream of the given kind, without a handle until Open.
    explicit ImageStream(StreamKind kind);
    // A non-owning stream over a caller's open file.
    explicit ImageStream(std::FILE* file);
    // A non-owning memory stream over a caller's block, positioned at its start. It never
    // reallocates the caller's block: a write that needs more room is cut short. A block
    // given as const is only read: every write to it writes nothing.
    ImageStream(void* block, std::int64_t size);
    ImageStream(const void* block, std::int64_t size);
    ~ImageStream();

    ImageStream(const ImageStream&) = delete;
    ImageStream& operator=(const ImageStream&) = delete;

    // Takes over every field of the other stream and clears its handle.
    void MoveFrom(ImageStream& other);

    // A stream that already has a handle returns it; otherwise a file stream opens the name
    // with fopen and a memory stream starts an empty block.
    void* Open(const char* name, const char* mode);
    int Close();

    std::size_t Read(void* buffer, std::size_t itemSize, std::size_t itemCount);
    std::size_t Write(const void* buffer, std::size_t itemSize, std::size_t itemCount);
    int Seek(std::int64_t offset, int origin);
    std::int64_t Tell();
    int GetPosition(std::int64_t* position);
    std::int64_t Size();
    int Flush();
    int AtEnd();
    int HasError();
    // As fputc: the byte written as an unsigned char, or -1.
    int PutByte(int c);
    // Byte-wise decoders call this for every byte: a memory stream answers inline.
    int GetByte() {
        if (kind_ == StreamKind::Memory && position_ < used_) {
            return static_cast<const std::uint8_t*>(handle_)[position_++];
        }
        return GetByteSlow();
    }
    // Memory: grows the block to hold at least `needed` bytes in 4096-byte steps and returns
    // it; null when the block cannot hold them (growing failed, or the block is the caller's
    // and too small) or is the caller's const block. File, or no handle: returns the handle.
    void* Reserve(std::int64_t needed);

    StreamKind Kind() const { return kind_; }
    void* Handle() const { return handle_; }
    bool Owned() const { return !notOwned_; }
    // Memory streams: the block and its used size (the bytes written so far).
    const std::uint8_t* Data() const { return static_cast<const std::uint8_t*>(handle_); }
    std::int64_t UsedSize() const { return used_; }
    // Memory streams: the bytes the block can hold.
    std::int64_t AllocatedSize() const { return allocated_; }

private:
    std::FILE* File() const { return static_cast<std::FILE*>(handle_); }
    int GetByteSlow();
    std::size_t MemoryRead(void* buffer, std::size_t itemSize, std::size_t itemCount);
    std::size_t MemoryWrite(const void* buffer, std::size_t itemSize, std::size_t itemCount);
    // Makes room for `end` bytes; false when the block cannot hold them.
    bool EnsureRoom(std::int64_t end);

    void* handle_ = nullptr;
    StreamKind kind_ = StreamKind::File;
    std::int64_t position_ = 0;
    std::int64_t used_ = 0;
    std::int64_t allocated_ = 0;
    bool notOwned_ = false;
    // The caller's block of a non-owning memory stream may not be reallocated.
    bool fixedBlock_ = false;
    // The caller's block was given as const.
    bool readOnly_ = false;
};

}  // namespace kelvara
