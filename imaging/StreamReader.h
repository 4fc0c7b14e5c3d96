// Byte-wise reading of an ImageStream through a buffer of the reader's own, for decoders that
// parse a file byte by byte. Reads past the end fail; nothing is invented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvara {

class ImageStream;

class StreamReader {
public:
    StreamReader(ImageStream* stream, std::size_t bufferSize);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // The next byte, or -1 at the end of the stream.
    int ReadByte() {
        if (position_ < count_) return buffer_[position_++];
        return Refill() ? buffer_[position_++] : -1;
    }
    bool ReadBytes(std::uint8_t* destination, std::size_t count);
    bool Skip(std::size_t count);
    // Moves on to just after the next occurrence of the byte; false when the stream ends first.
    bool SkipPast(std::uint8_t byte);
    // The bytes read ahead into the buffer and not yet taken (`count` of them), for a caller
    // that takes several at once; Advance takes `count` of them, at most as many as there are.
    const std::uint8_t* Buffered(std::size_t& count) const {
        count = count_ - position_;
        return buffer_.get() + position_;
    }
    void Advance(std::size_t count) { position_ += count; }
    // Moves the stream back over the bytes read ahead into the buffer, so it stands exactly
    // after the last byte taken, and empties the buffer.
    void SyncStream();
    // A read found the stream's end: the stream is shorter than what was asked of it.
    bool RanOut() const { return ranOut_; }

private:
    bool Refill();

    ImageStream* stream_;
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t position_ = 0;
    std::size_t count_ = 0;
    bool ranOut_ = false;
};

}  // namespace kelvara
