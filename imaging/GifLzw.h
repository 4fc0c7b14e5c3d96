// The GIF codec's byte reader and its LZW decoder and encoder. The tables (about 64 KB in
// all) live on the heap, so a codec object may sit on a worker thread's stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/StreamReader.h"

namespace kelvara {

class ImageStream;
class RasterImage;

// The GIF codec's reader: a 16 KB buffer, and GIF's chains of data sub-blocks.
class GifByteReader : public StreamReader {
public:
    explicit GifByteReader(ImageStream* stream);

    // Skips data sub-blocks (a count byte, then that many bytes) up to and including the
    // terminating zero count; false when the stream ends first.
    bool SkipSubBlocks();
};

// Receives the decoded indices one picture row at a time. Returns false when it wants no
// more rows.
class GifRowSink {
public:
    virtual bool StoreRow(std::uint8_t* indices, int length) = 0;

protected:
    ~GifRowSink() = default;
};

class GifLzwDecoder {
public:
    // Decode results: the data was complete (or ran out), or the sink was full.
    static constexpr int kFinished = 0;
    static constexpr int kSinkFull = -1;
    static constexpr int kNoMemory = -10;
    static constexpr int kBadCodeSize = -20;

    GifLzwDecoder();
    ~GifLzwDecoder();
    GifLzwDecoder(const GifLzwDecoder&) = delete;
    GifLzwDecoder& operator=(const GifLzwDecoder&) = delete;

    // Reads the initial code size and the data sub-blocks of one image, handing rows of
    // `lineWidth` indices to the sink (a last partial row is padded with index 0). The reader
    // is left inside the data; FinishData moves it past the data's terminator.
    int Decode(GifByteReader& reader, int lineWidth, GifRowSink& sink);
    // Skips what is left of the image data, up to and including its zero-length sub-block.
    void FinishData(GifByteReader& reader);
    // Codes above the next free table slot seen by the last Decode.
    int BadCodeCount() const { return badCodes_; }

private:
    struct Tables;
    int NextCode(GifByteReader& reader);

    std::unique_ptr<Tables> tables_;
    std::vector<std::uint8_t> line_;
    int codeSize_ = 0;
    int blockRemaining_ = 0;
    std::uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    int endCode_ = 0;
    bool dataEnded_ = true;
    int badCodes_ = 0;
};

class GifLzwEncoder {
public:
    GifLzwEncoder();
    ~GifLzwEncoder();
    GifLzwEncoder(const GifLzwEncoder&) = delete;
    GifLzwEncoder& operator=(const GifLzwEncoder&) = delete;

    // Writes the image's palette indices in picture order (top row first) as GIF image data:
    // the initial code size max(depth, 2), sub-blocks of at most 254 bytes and the zero
    // terminator. False when the stream took fewer bytes than given.
    bool WriteImageData(ImageStream* stream, const RasterImage& image);

private:
    struct Tables;
    void Start(int initialBits);
    void Compress(const std::uint8_t* indices, int count);
    void Output(int code);
    void ClearTable();
    void PutByte(std::uint8_t byte);
    void FlushPacket();

    std::unique_ptr<Tables> tables_;
    ImageStream* stream_ = nullptr;
    bool writeFailed_ = false;
    bool started_ = false;
    int initialBits_ = 0;
    int codeBits_ = 0;
    int maximumCode_ = 0;
    int nextFreeCode_ = 0;
    int clearCode_ = 0;
    int endCode_ = 0;
    bool clearPending_ = false;
    int currentCode_ = 0;
    std::uint32_t accumulator_ = 0;
    int accumulatedBits_ = 0;
};

}  // namespace kelvara
