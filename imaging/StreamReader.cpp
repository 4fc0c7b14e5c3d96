/*
 * Implements the buffered reads of StreamReader. Every read takes bytes from the buffer between
 * position_ and count_, and when the two meet, Refill replaces the whole buffer with one stream
 * Read of up to size_ bytes. Only Refill sets ranOut_. SyncStream hands the stream back at the
 * exact position of the last byte taken, so the caller can go on reading it directly.
 */
#include "imaging/StreamReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imaging/ImageStream.h"

namespace kelvara {

StreamReader::StreamReader(ImageStream* stream, std::size_t bufferSize)
    : stream_(stream), size_(bufferSize), buffer_(new std::uint8_t[bufferSize]) {}

StreamReader::~StreamReader() = default;

bool StreamReader::Refill() {
    position_ = 0;
    count_ = stream_->Read(buffer_.get(), 1, size_);
    // A zero-byte read sets ranOut_, and nothing here clears it again, even if a later refill gets
    // bytes.
    if (count_ == 0) ranOut_ = true;
    return count_ > 0;
}

bool StreamReader::ReadBytes(std::uint8_t* destination, std::size_t count) {
    while (count > 0) {
        if (position_ == count_ && !Refill()) return false;
        const std::size_t take = std::min(count, count_ - position_);
        std::memcpy(destination, buffer_.get() + position_, take);
        position_ += take;
        destination += take;
        count -= take;
    }
    return true;
}

bool StreamReader::Skip(std::size_t count) {
    while (count > 0) {
        if (position_ == count_ && !Refill()) return false;
        const std::size_t take = std::min(count, count_ - position_);
        position_ += take;
        count -= take;
    }
    return true;
}

bool StreamReader::SkipPast(std::uint8_t byte) {
    for (;;) {
        if (position_ == count_ && !Refill()) return false;
        const std::uint8_t* start = buffer_.get() + position_;
        const void* found = std::memchr(start, byte, count_ - position_);
        if (found != nullptr) {
            position_ += static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - start) + 1;
            return true;
        }
        // The buffer held no match, so all of it is consumed and the next pass refills.
        position_ = count_;
    }
}

void StreamReader::SyncStream() {
    const std::size_t unread = count_ - position_;
    // Example: 4096 bytes buffered with 4000 taken seeks back 96 bytes from the current position.
    if (unread > 0) stream_->Seek(-static_cast<std::int64_t>(unread), SEEK_CUR);
    position_ = count_ = 0;
}

}  // namespace kelvara
