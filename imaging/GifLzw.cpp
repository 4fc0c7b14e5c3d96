/*
 * Writes and reads GIF image data with LZW coding. The byte reader skips GIF's chains of counted
 * sub-blocks. The decoder takes variable-width codes least significant bit first from the
 * sub-blocks, rebuilds each string from prefix and suffix tables onto a stack in reverse, and pops
 * it into rows for a GifRowSink; FinishData then moves the reader past the data's terminator. The
 * encoder hashes (index, current code) pairs to find known strings and packs the emitted codes
 * into counted packets. Start must run before Compress, and the last string and the end code go
 * out only after every row is compressed.
 */
#include "imaging/GifLzw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"

namespace kelvara {
namespace {

constexpr std::size_t kReadBufferSize = 16384;
constexpr int kMaximumCodeBits = 12;
// 4096 slots, the code space of 12-bit codes.
constexpr int kTableSize = 1 << kMaximumCodeBits;
// One byte per table entry, plus the repeated first byte of a code that is not yet defined.
constexpr int kStackSize = kTableSize + 1;
// Larger than the most entries the encoder ever makes (4096 less the first free code), so a probe
// always reaches an empty slot.
constexpr int kHashSize = 5003;
// A packet's count goes out as one byte ahead of its data.
constexpr int kPacketSize = 254;

}  // namespace

// ---- Byte reader --------------------------------------------------------------------------

GifByteReader::GifByteReader(ImageStream* stream) : StreamReader(stream, kReadBufferSize) {}

bool GifByteReader::SkipSubBlocks() {
    for (;;) {
        const int count = ReadByte();
        if (count < 0) return false;
        if (count == 0) return true;
        if (!Skip(static_cast<std::size_t>(count))) return false;
    }
}

// ---- Decoder ------------------------------------------------------------------------------

struct GifLzwDecoder::Tables {
    std::uint8_t stack[kStackSize];
    std::uint8_t suffix[kTableSize];
    std::uint16_t prefix[kTableSize];
};

GifLzwDecoder::GifLzwDecoder() : tables_(new Tables) {}

GifLzwDecoder::~GifLzwDecoder() = default;

// Codes are packed least significant bit first into sub-blocks; a zero-length sub-block or
// the end of the stream ends the data and reads as the end code.
int GifLzwDecoder::NextCode(GifByteReader& reader) {
    // The buffer holds under 12 bits before a byte is added, so it never passes 19 bits and fits
    // 32.
    while (bitCount_ < codeSize_) {
        if (blockRemaining_ == 0) {
            // Once the terminator or the end of the stream is seen, every later call gives the end
            // code and reads nothing more.
            if (dataEnded_) return endCode_;
            const int count = reader.ReadByte();
            if (count <= 0) {
                dataEnded_ = true;
                return endCode_;
            }
            blockRemaining_ = count;
        }
        const int byte = reader.ReadByte();
        if (byte < 0) {
            dataEnded_ = true;
            blockRemaining_ = 0;
            return endCode_;
        }
        --blockRemaining_;
        bitBuffer_ |= static_cast<std::uint32_t>(byte) << bitCount_;
        bitCount_ += 8;
    }
    // With a 9-bit code size the low 9 bits form the code and the rest stay buffered for the next
    // call.
    const int code = static_cast<int>(bitBuffer_ & ((1u << codeSize_) - 1));
    bitBuffer_ >>= codeSize_;
    bitCount_ -= codeSize_;
    return code;
}

int GifLzwDecoder::Decode(GifByteReader& reader, int lineWidth, GifRowSink& sink) {
    badCodes_ = 0;
    blockRemaining_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;
    dataEnded_ = false;
    const int initialSize = reader.ReadByte();
    // A stream that ends before the code-size byte counts as finished data with no rows.
    if (initialSize < 0) {
        dataEnded_ = true;
        return kFinished;
    }
    if (initialSize < 2 || initialSize > 9) return kBadCodeSize;
    try {
        line_.assign(static_cast<std::size_t>(lineWidth) + 1, 0);
    } catch (...) {
        return kNoMemory;
    }

    // For an initial size of 8: clear 256, end 257, first free slot 258, 9-bit codes, and the
    // width grows when slot 512 is reached.
    const int clearCode = 1 << initialSize;
    endCode_ = clearCode + 1;
    const int firstFree = clearCode + 2;
    codeSize_ = initialSize + 1;
    int nextSlot = firstFree;
    int topSlot = 1 << codeSize_;
    Tables& tables = *tables_;
    // Zeroed tables mean a prefix that was never set still leads to a literal, so the chain walk
    // ends.
    std::memset(&tables, 0, sizeof tables);

    std::uint8_t* line = line_.data();
    int filled = 0;
    bool haveOldCode = false;
    int oldCode = 0;
    int firstByte = 0;
    for (;;) {
        int code = NextCode(reader);
        if (code == endCode_) break;
        // A clear resets the width and the next slot; old entries stay but are overwritten as new
        // ones are made.
        if (code == clearCode) {
            codeSize_ = initialSize + 1;
            nextSlot = firstFree;
            topSlot = 1 << codeSize_;
            haveOldCode = false;
            continue;
        }
        int depth = 0;
        if (!haveOldCode) {
            // The first code of a string table has nothing to refer to.
            if (code >= nextSlot) code = 0;
            oldCode = firstByte = code;
            haveOldCode = true;
            tables.stack[depth++] = static_cast<std::uint8_t>(code);
        } else {
            const int received = code;
            // For an old string "ab" and a code equal to nextSlot, the output is "aba": firstByte
            // is pushed first and so comes out last.
            if (code >= nextSlot) {
                // The entry about to be made: the old string plus its own first byte. A code
                // beyond it is damaged data and is read the same way.
                if (code > nextSlot) ++badCodes_;
                tables.stack[depth++] = static_cast<std::uint8_t>(firstByte);
                code = oldCode;
            }
            // Every entry's prefix is an earlier entry, so this ends; the bound guards the
            // stack all the same.
            while (code >= firstFree && depth < kStackSize - 1) {
                tables.stack[depth++] = tables.suffix[code];
                code = tables.prefix[code];
            }
            // A chain that hits the stack bound ends the decode as if the data were complete.
            if (code >= firstFree) return kFinished;
            // The chain ends at a literal, which is the string's first byte and the suffix of the
            // entry made next.
            firstByte = code;
            tables.stack[depth++] = static_cast<std::uint8_t>(code);
            const int newEntry = nextSlot;
            // At 12 bits topSlot stays at 4096, so the table stops growing until the next clear
            // code.
            if (nextSlot < topSlot) {
                tables.suffix[nextSlot] = static_cast<std::uint8_t>(firstByte);
                tables.prefix[nextSlot] = static_cast<std::uint16_t>(oldCode);
                ++nextSlot;
            }
            // A code that referred to the entry just made continues from that entry.
            oldCode = received >= newEntry && newEntry < nextSlot ? newEntry : received;
            // With 9-bit codes, filling slot 511 moves to 10 bits and a top slot of 1024.
            if (nextSlot >= topSlot && codeSize_ < kMaximumCodeBits) {
                topSlot <<= 1;
                ++codeSize_;
            }
        }
        // Each full row goes to the sink; a sink that refuses a row stops the decode with
        // kSinkFull.
        while (depth > 0) {
            line[filled++] = tables.stack[--depth];
            if (filled == lineWidth) {
                filled = 0;
                if (!sink.StoreRow(line, lineWidth)) return kSinkFull;
            }
        }
    }
    // The last partial row is padded with index 0 and stored; the sink's answer no longer matters.
    if (filled > 0) {
        std::memset(line + filled, 0, static_cast<std::size_t>(lineWidth - filled));
        sink.StoreRow(line, lineWidth);
    }
    return kFinished;
}

void GifLzwDecoder::FinishData(GifByteReader& reader) {
    if (dataEnded_) return;
    dataEnded_ = true;
    // The rest of the current sub-block goes first, then the remaining chain up to its zero count.
    if (!reader.Skip(static_cast<std::size_t>(blockRemaining_))) return;
    blockRemaining_ = 0;
    reader.SkipSubBlocks();
}

// ---- Encoder ------------------------------------------------------------------------------

struct GifLzwEncoder::Tables {
    // Packed (index, prefix) keys; -1 marks an empty slot.
    std::int32_t hash[kHashSize];
    std::uint16_t codes[kHashSize];
    std::uint8_t packet[kPacketSize];
    int packetCount;
};

GifLzwEncoder::GifLzwEncoder() : tables_(new Tables) {}

GifLzwEncoder::~GifLzwEncoder() = default;

void GifLzwEncoder::PutByte(std::uint8_t byte) {
    Tables& tables = *tables_;
    tables.packet[tables.packetCount++] = byte;
    if (tables.packetCount == kPacketSize) FlushPacket();
}

// A failed write is recorded in writeFailed_ for WriteImageData to report; the packet is emptied
// either way.
void GifLzwEncoder::FlushPacket() {
    Tables& tables = *tables_;
    if (tables.packetCount == 0) return;
    const auto count = static_cast<std::uint8_t>(tables.packetCount);
    if (stream_->Write(&count, 1, 1) != 1 ||
        stream_->Write(tables.packet, 1, static_cast<std::size_t>(tables.packetCount)) !=
            static_cast<std::size_t>(tables.packetCount)) {
        writeFailed_ = true;
    }
    tables.packetCount = 0;
}

void GifLzwEncoder::Output(int code) {
    // Only the pending low bits are kept; the new code goes just above them, least significant bit
    // first as NextCode reads.
    accumulator_ &= (1u << accumulatedBits_) - 1;
    accumulator_ |= static_cast<std::uint32_t>(code) << accumulatedBits_;
    accumulatedBits_ += codeBits_;
    while (accumulatedBits_ >= 8) {
        PutByte(static_cast<std::uint8_t>(accumulator_ & 0xFF));
        accumulator_ >>= 8;
        accumulatedBits_ -= 8;
    }
    // The decoder widens its codes once the table outgrows them; the encoder follows.
    if (nextFreeCode_ > maximumCode_ || clearPending_) {
        if (clearPending_) {
            codeBits_ = initialBits_;
            maximumCode_ = (1 << codeBits_) - 1;
            clearPending_ = false;
        } else {
            ++codeBits_;
            maximumCode_ = codeBits_ == kMaximumCodeBits ? kTableSize : (1 << codeBits_) - 1;
        }
    }
    // The end code pushes out the last partial byte (the count may go below zero, hence the reset)
    // and the open packet.
    if (code == endCode_) {
        while (accumulatedBits_ > 0) {
            PutByte(static_cast<std::uint8_t>(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            accumulatedBits_ -= 8;
        }
        accumulatedBits_ = 0;
        FlushPacket();
    }
}

void GifLzwEncoder::ClearTable() {
    std::fill(std::begin(tables_->hash), std::end(tables_->hash), -1);
}

// WriteImageData passes the code size plus one: for 8 that gives 9-bit codes, clear 256, end 257
// and first free code 258.
void GifLzwEncoder::Start(int initialBits) {
    initialBits_ = initialBits;
    codeBits_ = initialBits;
    maximumCode_ = (1 << codeBits_) - 1;
    clearCode_ = 1 << (initialBits - 1);
    endCode_ = clearCode_ + 1;
    nextFreeCode_ = clearCode_ + 2;
    clearPending_ = false;
    accumulator_ = 0;
    accumulatedBits_ = 0;
    tables_->packetCount = 0;
    // The next Compress then takes its first index as the current string.
    started_ = false;
    ClearTable();
    Output(clearCode_);
}

// Hashes (index, current string) pairs into a 5003-entry open-addressed table, the classic
// compress scheme: the hash shift is 4 because 5003 doubles four times to reach 65536.
void GifLzwEncoder::Compress(const std::uint8_t* indices, int count) {
    constexpr int kHashShift = 4;
    Tables& tables = *tables_;
    int i = 0;
    // currentCode_ carries over between calls, so strings run on across rows.
    if (!started_ && count > 0) {
        currentCode_ = indices[i++];
        started_ = true;
    }
    for (; i < count; ++i) {
        const int pixel = indices[i];
        // For pixel 3 and current code 300 the key is 3·4096+300, and the slot is 48 XOR 300 =
        // 284; every slot stays below 4096.
        const std::int32_t key = (pixel << kMaximumCodeBits) + currentCode_;
        int slot = (pixel << kHashShift) ^ currentCode_;
        bool found = tables.hash[slot] == key;
        if (!found && tables.hash[slot] >= 0) {
            // On a collision the probe steps back by 5003 minus the slot and wraps, stopping at a
            // match or an empty slot.
            const int displacement = slot == 0 ? 1 : kHashSize - slot;
            do {
                slot -= displacement;
                if (slot < 0) slot += kHashSize;
                found = tables.hash[slot] == key;
            } while (!found && tables.hash[slot] > 0);
        }
        if (found) {
            currentCode_ = tables.codes[slot];
            continue;
        }
        // An unknown pair ends the current string: its code goes out, the pixel starts a new
        // string, and the pair gets the next free code.
        Output(currentCode_);
        currentCode_ = pixel;
        if (nextFreeCode_ < kTableSize) {
            tables.codes[slot] = static_cast<std::uint16_t>(nextFreeCode_++);
            tables.hash[slot] = key;
        } else {
            // A full table starts over; the clear code tells the decoder to do the same.
            ClearTable();
            nextFreeCode_ = clearCode_ + 2;
            clearPending_ = true;
            Output(clearCode_);
        }
    }
}

bool GifLzwEncoder::WriteImageData(ImageStream* stream, const RasterImage& image) {
    stream_ = stream;
    writeFailed_ = false;
    const int depth = image.BitsPerPixel();
    // A 1-bit image is still coded with a minimum code size of 2.
    const int codeSize = std::max(depth, 2);
    const auto codeSizeByte = static_cast<std::uint8_t>(codeSize);
    if (stream->Write(&codeSizeByte, 1, 1) != 1) return false;

    Start(codeSize + 1);
    const int width = image.Width();
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
    // Taking rows from Height()-1 down to 0 gives the top-row-first order GIF data needs.
    for (int row = image.Height() - 1; row >= 0; --row) {
        const std::uint8_t* source = image.Row(row);
        for (int x = 0; x < width; ++x) {
            switch (depth) {
                case 8: indices[x] = source[x]; break;
                // At 4 bits an even x is the high nibble.
                case 4: indices[x] = (source[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F; break;
                default: indices[x] = (source[x >> 3] >> (7 - (x & 7))) & 1; break;
            }
        }
        Compress(indices.data(), width);
    }
    // The string still open after the last row is emitted before the end code.
    if (started_) Output(currentCode_);
    Output(endCode_);
    const std::uint8_t terminator = 0;
    // The zero-length sub-block closes the image data.
    if (stream->Write(&terminator, 1, 1) != 1) writeFailed_ = true;
    return !writeFailed_;
}

}  // namespace kelvara
