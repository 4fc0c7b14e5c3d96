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

// A coded value of `size` bits (0 to 15) as the signed number it stands for: those below half
// the range are the negative ones; 0 bits stand for 0. Without a branch, as the signs come at
// random.
inline int Extend(std::uint32_t raw, int size) {
    const auto value = static_cast<int>(raw);
    const int range = 1 << size;
    const int negative = value < (range >> 1) ? 1 : 0;
    return value - negative * (range - 1);
}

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

// Bits of the entropy-coded data, most significant first and left-aligned, and how many there
// are. A decoding loop keeps one in local variables, so that it lives in registers rather than
// being stored and reloaded around every coefficient it writes.
struct BitWindow {
    std::uint64_t bits = 0;
    int count = 0;

    // The next `length` bits (1 to 32) without taking them.
    std::uint32_t Peek(int length) const { return static_cast<std::uint32_t>(bits >> (64 - length)); }

    void Drop(int length) {
        bits <<= length;
        count -= length;
    }

    // 0 to 32 bits. Shifted in two steps so that 0 bits need no branch of their own.
    std::uint32_t Take(int length) {
        const auto value = static_cast<std::uint32_t>((bits >> 1) >> (63 - length));
        Drop(length);
        return value;
    }
};

// Entropy-coded bits with stuffed zeros removed. Past the end of the data (a marker or the
// end of the stream) it yields zeros and counts them, so a segment that is too short is
// noticed instead of decoded from made-up bits. A decoding loop opens the window, fills it
// while it works and closes it when done.
class BitReader {
public:
    explicit BitReader(ByteSource& source) : source_(source) {}

    BitWindow Open() const { return window_; }
    void Close(const BitWindow& window) { window_ = window; }

    // Tops a window of at most 56 bits up to at least 57: eight bytes at once while none of
    // them is 0xFF.
    void Fill(BitWindow& window) {
        std::size_t available = 0;
        const std::uint8_t* bytes = source_.Buffered(available);
        if (available >= 8 && marker_ == 0 && !ended_) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes, sizeof word);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            if (!HoldsByteFF(word)) {
                const int take = (64 - window.count) / 8;  // at least 1: a window is filled below 57 bits
                window.bits |= (word >> (64 - 8 * take)) << (64 - window.count - 8 * take);
                window.count += 8 * take;
                source_.Advance(static_cast<std::size_t>(take));
                return;
            }
        }
        window = FillByBytes(window);
    }

    // False once a bit from beyond the data has been taken.
    bool Intact(const BitWindow& window) const { return window.count >= padding_; }

    // Ends a segment of entropy-coded data (a restart interval or the scan): the rest of its
    // bits are dropped and the marker after it returned, -1 at the end of the stream.
    int EndSegment() {
        int code = marker_;
        if (code == 0) code = ended_ ? -1 : source_.NextMarker(false);
        window_ = BitWindow{};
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

    // Byte by byte, through stuffed zeros and up to a marker or the end, past which come zeros.
    [[gnu::noinline]] BitWindow FillByBytes(BitWindow window) {
        while (window.count <= 56) {
            int byte = NextDataByte();
            if (byte < 0) {
                byte = 0;
                padding_ += 8;
            }
            window.bits |= static_cast<std::uint64_t>(byte) << (56 - window.count);
            window.count += 8;
        }
        return window;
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
    BitWindow window_;
    int padding_ = 0;
    int marker_ = 0;
    bool ended_ = false;
};

// What one look at the next kValueBits bits of a window decodes when a symbol's code and the
// bits after it (its value, or the length of an end-of-band run) fit in them. The rest (longer
// codes, the run of sixteen zeros, codes the table does not hold) are decoded symbol by symbol
// (HuffmanTable::Decode).
class ValueEntry {
public:
    static constexpr std::uint32_t kEndOfBand = 1u << 5;
    // Not a refinement's symbol as it stands: a value of more bits than a sign, or no entry.
    static constexpr std::uint32_t kNotRefinement = 1u << 6;

    ValueEntry() = default;
    ValueEntry(int length, std::uint32_t flags, int run, int value)
        : packed_(static_cast<std::uint32_t>(value) << 16 | static_cast<std::uint32_t>(run) << 8 | flags |
                  static_cast<std::uint32_t>(length)) {}

    // The bits it takes, code and value; 0 when the lookup does not decode the symbol.
    int Length() const { return static_cast<int>(packed_ & 31); }
    bool EndOfBand() const { return (packed_ & kEndOfBand) != 0; }
    bool Refinement() const { return (packed_ & kNotRefinement) == 0; }
    // The zero coefficients before the value; 0 at the end of the band.
    int Run() const { return static_cast<int>(packed_ >> 8 & 0xFF); }
    // The coefficient's value; at the end of the band, the blocks of the run it starts.
    int Value() const { return static_cast<std::int32_t>(packed_) >> 16; }

private:
    std::uint32_t packed_ = kNotRefinement;
};

constexpr int kValueBits = 10;

// A Huffman table: codes of up to 9 bits by one lookup, longer ones by length; and, once asked
// for, whole values by one lookup (ValueEntry).
class HuffmanTable {
public:
    bool Defined() const { return defined_; }

    // A DC table's symbols are bit counts of at most 15; an AC table's are any byte.
    bool Build(const std::uint8_t (&counts)[17], const std::uint8_t* symbols, int total, int largestSymbol) {
        defined_ = false;
        valuesBuilt_ = false;
        dc_ = largestSymbol < 16;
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

    // The next symbol, or -1 for a code the table does not hold. The window holds 16 bits.
    int Decode(BitWindow& window) const {
        const std::uint32_t look = window.Peek(16);
        const int entry = lookup_[look >> (16 - kLookupBits)];
        if (entry != 0) {
            window.Drop(entry >> 8);
            return entry & 0xFF;
        }
        for (int length = kLookupBits + 1; length <= 16; ++length) {
            const auto code = static_cast<int>(look >> (16 - length));
            if (code <= maxCode_[length]) {
                const int index = offset_[length] + code;
                if (index < 0 || index >= total_) return -1;
                window.Drop(length);
                return symbols_[index];
            }
        }
        return -1;
    }

    // Makes the whole-value lookup (Values) ready; a table only some scans decode with builds
    // it once, when the first of them starts. Each code of up to kLookupBits bits fills the
    // entries of its values at once.
    void BuildValues() {
        if (valuesBuilt_) return;
        values_.fill(ValueEntry{});
        for (int at = 0; at < (1 << kLookupBits);) {
            const int entry = lookup_[static_cast<std::size_t>(at)];
            if (entry == 0) {  // a prefix of longer codes
                ++at;
                continue;
            }
            const int codeLength = entry >> 8;
            const int symbol = entry & 0xFF;
            // A DC table's symbols are bit counts of a difference.
            const int run = dc_ ? 0 : symbol >> 4;
            const int size = dc_ ? symbol : symbol & 15;
            at += 1 << (kLookupBits - codeLength);
            // An AC symbol without a value ends the band (its run gives the count of bits of
            // the run of blocks that follow), unless it is the run of sixteen zeros.
            const bool endOfBand = !dc_ && size == 0;
            if (endOfBand && run == 15) continue;
            const int extra = endOfBand ? run : size;
            const int spare = kValueBits - codeLength - extra;
            if (spare < 0) continue;
            const int first = (at - (1 << (kLookupBits - codeLength))) << (kValueBits - kLookupBits);
            for (int raw = 0; raw < 1 << extra; ++raw) {
                ValueEntry value;
                if (endOfBand) {
                    value = ValueEntry(codeLength + extra, ValueEntry::kEndOfBand, 0, (1 << run) + raw);
                } else {
                    const std::uint32_t flags = dc_ || size != 1 ? ValueEntry::kNotRefinement : 0;
                    value = ValueEntry(codeLength + extra, flags, run, Extend(static_cast<std::uint32_t>(raw), size));
                }
                std::fill_n(values_.begin() + (first | raw << spare), 1 << spare, value);
            }
        }
        valuesBuilt_ = true;
    }

    ValueEntry Values(const BitWindow& window) const { return values_[window.Peek(kValueBits)]; }

private:
    bool defined_ = false;
    bool dc_ = false;
    bool valuesBuilt_ = false;
    std::array<std::uint16_t, 1 << kLookupBits> lookup_{};  // length << 8 | symbol; 0: longer
    std::array<int, 17> maxCode_{};
    std::array<int, 17> offset_{};
    std::array<std::uint8_t, 256> symbols_{};
    int total_ = 0;
    std::array<ValueEntry, 1 << kValueBits> values_{};
};

}  // namespace kelvara::jpeg_dc
