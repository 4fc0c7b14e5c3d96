// The entropy-coded layer of the progressive-JPEG thumbnail reader (JpegDcDecode.cpp): the
// stream in large chunks with JPEG's markers, its bits with stuffed zeros removed, and Huffman
// tables. Internal to the image library.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/StreamReader.h"

namespace kelvara::jpeg_dc {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kLookupBits = 9;
constexpr int kRst0 = 0xD0;

inline bool IsRestartMarker(int code) { return code >= kRst0 && code <= kRst0 + 7; }

// The stream read in large chunks, with JPEG's markers.
class ByteSource : public StreamReader {
public:
    explicit ByteSource(ImageStream* stream) : StreamReader(stream, kReadChunk) {}

    int Next16() {
        const int high = ReadByte();
        const int low = ReadByte();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }

    // The code of the next marker, passing over anything before it (entropy-coded bytes,
    // stuffed zeros, fill bytes) and over restart markers when asked; -1 at the end.
    int NextMarker(bool passRestarts) {
        for (;;) {
            if (!SkipPast(0xFF)) return -1;
            int code = ReadByte();
            while (code == 0xFF) code = ReadByte();
            if (code < 0) return -1;
            if (code != 0 && !(passRestarts && IsRestartMarker(code))) return code;
        }
    }
};

// Entropy-coded bits, most significant first, with stuffed zeros removed. Past the end of the
// data (a marker or the end of the stream) it yields zeros and counts them, so a segment that
// is too short is noticed instead of decoded from made-up bits.
class BitReader {
public:
    explicit BitReader(ByteSource& source) : source_(source) {}

    std::uint32_t Peek16() {
        if (count_ < 16) Refill();
        return static_cast<std::uint32_t>(bits_ >> 48);
    }

    void Drop(int count) {
        bits_ <<= count;
        count_ -= count;
    }

    // 0 to 16 bits. Shifted in two steps so that 0 bits need no branch of their own.
    std::uint32_t Take(int count) {
        if (count_ < count) Refill();
        const auto value = static_cast<std::uint32_t>((bits_ >> 1) >> (63 - count));
        Drop(count);
        return value;
    }

    // False once a bit from beyond the data has been taken.
    bool Intact() const { return count_ >= padding_; }

    // Ends a segment of entropy-coded data (a restart interval or the scan): the rest of its
    // bits are dropped and the marker after it returned, -1 at the end of the stream.
    int EndSegment() {
        int code = marker_;
        if (code == 0) code = ended_ ? -1 : source_.NextMarker(false);
        bits_ = 0;
        count_ = 0;
        padding_ = 0;
        marker_ = 0;
        ended_ = false;
        return code;
    }

private:
    // Whether a word holds a byte 0xFF (a marker or a stuffed byte follows it).
    static bool HoldsByteFF(std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHighs = 0x8080808080808080;
        const std::uint64_t inverted = ~word;  // 0xFF became a zero byte
        return ((inverted - kOnes) & ~inverted & kHighs) != 0;
    }

    void Refill() {
        // Whole bytes straight from the reader's buffer while none of them is 0xFF.
        std::size_t available = 0;
        const std::uint8_t* bytes = source_.Buffered(available);
        if (marker_ == 0 && !ended_ && available >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes, sizeof word);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            if (!HoldsByteFF(word)) {
                const int take = (64 - count_) / 8;
                bits_ |= (word >> (64 - 8 * take)) << (64 - count_ - 8 * take);
                count_ += 8 * take;
                source_.Advance(static_cast<std::size_t>(take));
                return;
            }
        }
        while (count_ <= 56) {
            int byte = NextDataByte();
            if (byte < 0) {
                byte = 0;
                padding_ += 8;
            }
            bits_ |= static_cast<std::uint64_t>(byte) << (56 - count_);
            count_ += 8;
        }
    }

    int NextDataByte() {
        if (marker_ != 0 || ended_) return -1;
        const int byte = source_.ReadByte();
        if (byte == 0xFF) {
            int code = source_.ReadByte();
            while (code == 0xFF) code = source_.ReadByte();
            if (code == 0) return 0xFF;
            if (code < 0) {
                ended_ = true;
            } else {
                marker_ = code;
            }
            return -1;
        }
        if (byte < 0) ended_ = true;
        return byte;
    }

    ByteSource& source_;
    std::uint64_t bits_ = 0;  // left-aligned
    int count_ = 0;
    int padding_ = 0;
    int marker_ = 0;
    bool ended_ = false;
};

// A Huffman table: codes of up to 9 bits by one lookup, longer ones by length.
class HuffmanTable {
public:
    bool Defined() const { return defined_; }

    // A DC table's symbols are bit counts of at most 15; an AC table's are any byte.
    bool Build(const std::uint8_t (&counts)[17], const std::uint8_t* symbols, int total, int largestSymbol) {
        defined_ = false;
        lookup_.fill(0);
        std::copy(symbols, symbols + total, symbols_.begin());
        total_ = total;
        int code = 0;
        int index = 0;
        for (int length = 1; length <= 16; ++length) {
            offset_[length] = index - code;
            for (int i = 0; i < counts[length]; ++i, ++code, ++index) {
                // More codes than the length can hold, or a symbol the table's class cannot have.
                if (code >= (1 << length) || symbols_[index] > largestSymbol) return false;
                if (length <= kLookupBits) {
                    const int shift = kLookupBits - length;
                    const auto entry = static_cast<std::uint16_t>(length << 8 | symbols_[index]);
                    std::fill_n(lookup_.begin() + (code << shift), 1 << shift, entry);
                }
            }
            maxCode_[length] = counts[length] != 0 ? code - 1 : -1;
            // The code of all ones is not allowed at any length.
            if (code >= (1 << length)) return false;
            code <<= 1;
        }
        defined_ = true;
        return true;
    }

    // The next symbol, or -1 for a code the table does not hold.
    int Decode(BitReader& bits) const {
        const std::uint32_t look = bits.Peek16();
        const int entry = lookup_[look >> (16 - kLookupBits)];
        if (entry != 0) {
            bits.Drop(entry >> 8);
            return entry & 0xFF;
        }
        for (int length = kLookupBits + 1; length <= 16; ++length) {
            const auto code = static_cast<int>(look >> (16 - length));
            if (code <= maxCode_[length]) {
                const int index = offset_[length] + code;
                if (index < 0 || index >= total_) return -1;
                bits.Drop(length);
                return symbols_[index];
            }
        }
        return -1;
    }

private:
    bool defined_ = false;
    std::array<std::uint16_t, 1 << kLookupBits> lookup_{};  // length << 8 | symbol; 0: longer
    std::array<int, 17> maxCode_{};
    std::array<int, 17> offset_{};
    std::array<std::uint8_t, 256> symbols_{};
    int total_ = 0;
};

}  // namespace kelvara::jpeg_dc
