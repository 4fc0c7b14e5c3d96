#include "imaging/GifCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "imaging/DecodeMemory.h"
#include "imaging/GifLzw.h"
#include "imaging/ImageStream.h"

namespace kelvara {
namespace {

constexpr const char* kNoStream = "Can't open GIF for writing";
constexpr const char* kTooDeep = "GIF Images must be 8 bit or less";
constexpr const char* kWriteError = "Write Error in GIF file";
constexpr const char* kNoFramesStream = "invalid file pointer";
constexpr const char* kNoImages = "multipage GIF, no images!";
constexpr const char* kBadImage = "Bad image pointer";
constexpr const char* kNoPixels = "No image to save";
constexpr const char* kNotGif = "Not a GIF file, or one cut short in its header";
constexpr const char* kNoFrame = "Error: frame not present in GIF file";
constexpr const char* kEndsEarly = "The GIF file ends before its image";
constexpr const char* kFirstEmpty = "The GIF's first image is empty (0 pixels wide or high)";
constexpr const char* kLaterEmpty = "This frame of the GIF is empty (0 pixels wide or high)";
constexpr const char* kNoMemory = "Can't allocate memory";

constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;
constexpr int kCommentLabel = 0xFE;
constexpr int kApplicationLabel = 0xFF;

constexpr int kScreenDescriptorSize = 13;
constexpr int kImageDescriptorSize = 9;
constexpr int kColorTableFlag = 0x80;
constexpr int kInterlaceFlag = 0x40;

// Adam7's GIF cousin: rows 0, 8, 16, ...; then 4, 12, ...; then 2, 6, ...; then 1, 3, ...
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

int TableEntries(int flags) { return 1 << ((flags & 7) + 1); }

int ReadWord(const std::uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

struct GifColorTable {
    int count = 0;
    std::uint8_t rgb[256 * 3] = {};
};

bool ReadColorTable(GifByteReader& reader, int flags, GifColorTable& table) {
    table.count = TableEntries(flags);
    return reader.ReadBytes(table.rgb, static_cast<std::size_t>(table.count) * 3);
}

// The graphic control extension describes the image that follows it.
struct GifFrameControl {
    int transparentIndex = -1;
    int delay = 0;
    int disposal = 0;
};

// Packs decoded indices into the frame's rows, in order or in the four interlace passes.
// Indices are masked to the frame's depth; rows beyond the picture are refused.
class GifFrameRows final : public GifRowSink {
public:
    GifFrameRows(RasterImage& image, bool interlaced)
        : image_(image),
          interlaced_(interlaced),
          height_(image.Height()),
          depth_(image.BitsPerPixel()),
          packedBytes_((image.Width() * image.BitsPerPixel() + 7) / 8) {}

    bool StoreRow(std::uint8_t* indices, int length) override {
        if (pictureRow_ >= height_) return false;
        Pack(indices, length);
        std::memcpy(image_.Row(height_ - 1 - pictureRow_), indices, static_cast<std::size_t>(packedBytes_));
        Advance();
        return pictureRow_ < height_;
    }

    // Every row of the frame, in every pass, has been stored.
    bool Complete() const { return pictureRow_ >= height_; }

private:
    void Pack(std::uint8_t* indices, int length) const {
        if (depth_ == 4) {
            for (int x = 0; x < length; x += 2) {
                const int low = x + 1 < length ? indices[x + 1] & 0x0F : 0;
                indices[x / 2] = static_cast<std::uint8_t>(((indices[x] & 0x0F) << 4) | low);
            }
        } else if (depth_ == 1) {
            for (int x = 0; x < length; x += 8) {
                int packed = 0;
                for (int bit = 0; bit < 8 && x + bit < length; ++bit) packed |= (indices[x + bit] & 1) << (7 - bit);
                indices[x / 8] = static_cast<std::uint8_t>(packed);
            }
        }
    }

    void Advance() {
        if (!interlaced_) {
            ++pictureRow_;
            return;
        }
        pictureRow_ += kPassStep[pass_];
        while (pictureRow_ >= height_ && pass_ < 3) {
            ++pass_;
            pictureRow_ = kPassStart[pass_];
        }
    }

    RasterImage& image_;
    bool interlaced_;
    int height_;
    int depth_;
    int packedBytes_;
    int pictureRow_ = 0;
    int pass_ = 0;
};

// The frame's colours. With a transparent index the table is padded to 256 entries with
// white; a full table gets white only in the transparent entry 255, never in an entry that
// pixels show.
void SetFramePalette(RasterImage& image, const GifColorTable* table, int transparentIndex) {
    if (table == nullptr) return;
    std::uint8_t red[256] = {};
    std::uint8_t green[256] = {};
    std::uint8_t blue[256] = {};
    bool hasWhite = false;
    for (int i = 0; i < table->count; ++i) {
        red[i] = table->rgb[3 * i];
        green[i] = table->rgb[3 * i + 1];
        blue[i] = table->rgb[3 * i + 2];
        hasWhite = hasWhite || (red[i] == 255 && green[i] == 255 && blue[i] == 255);
    }
    int count = table->count;
    if (transparentIndex >= 0) {
        if (count < 256) {
            std::fill(red + count, red + 256, 255);
            std::fill(green + count, green + 256, 255);
            std::fill(blue + count, blue + 256, 255);
            count = 256;
        } else if (!hasWhite && transparentIndex == 255) {
            red[255] = green[255] = blue[255] = 255;
        }
    }
    image.SetPaletteFromChannels(count, red, green, blue);
}

// Lays the frame's pixels over the picture so far at (left, top), transparent pixels
// excepted; whatever falls outside the picture is dropped.
void PasteFrame(RasterImage& canvas, const RasterImage& frame, int left, int top, int transparentIndex) {
    const int rows = std::min(frame.Height(), canvas.Height() - top);
    const int columns = std::min(frame.Width(), canvas.Width() - left);
    for (int y = 0; y < rows; ++y) {
        const int frameRow = frame.Height() - 1 - y;
        const int canvasRow = canvas.Height() - 1 - (top + y);
        for (int x = 0; x < columns; ++x) {
            const std::uint8_t index = frame.IndexAt(x, frameRow);
            if (index != transparentIndex) canvas.SetIndexAt(left + x, canvasRow, index);
        }
    }
}

// Reads one extension after its introducer. False when the stream ends inside it.
bool ParseExtension(GifByteReader& reader, GifFrameControl& control, GifCodec& codec) {
    const int label = reader.ReadByte();
    if (label < 0) return false;
    std::uint8_t block[256];
    const int size = reader.ReadByte();
    if (size < 0) return false;
    if (size == 0) return true;
    if (!reader.ReadBytes(block, static_cast<std::size_t>(size))) return false;
    if (label == kGraphicControlLabel && size >= 4) {
        if ((block[0] & 1) != 0) control.transparentIndex = block[3];
        control.delay = ReadWord(block + 1);
        control.disposal = (block[0] >> 2) & 7;
    } else if (label == kCommentLabel) {
        block[size] = 0;
        codec.SetCommentText(reinterpret_cast<const char*>(block));
    } else if (label == kApplicationLabel && size == 11) {
        // The identifier ("NETSCAPE2.0" in practice) is not compared.
        const int next = reader.ReadByte();
        if (next < 0) return false;
        if (next == 0) return true;
        if (!reader.ReadBytes(block, static_cast<std::size_t>(next))) return false;
        if (next == 3) codec.SetRepeatCount(ReadWord(block + 1));
    }
    return reader.SkipSubBlocks();
}

// Walks the blocks, skipping every extension and every image's data as sub-blocks; an image
// whose descriptor is complete counts.
int CountImages(GifByteReader& reader) {
    int frames = 0;
    for (;;) {
        const int introducer = reader.ReadByte();
        if (introducer < 0 || introducer == kTrailer) break;
        if (introducer == kExtensionIntroducer) {
            if (reader.ReadByte() < 0 || !reader.SkipSubBlocks()) break;
            continue;
        }
        if (introducer != kImageSeparator) continue;
        std::uint8_t descriptor[kImageDescriptorSize];
        if (!reader.ReadBytes(descriptor, sizeof descriptor)) break;
        ++frames;
        const int flags = descriptor[8];
        if ((flags & kColorTableFlag) != 0 && !reader.Skip(static_cast<std::size_t>(TableEntries(flags)) * 3)) break;
        if (reader.ReadByte() < 0 || !reader.SkipSubBlocks()) break;
    }
    return frames;
}

// The signature, the logical screen and its colour table; false for a stream that is no GIF
// or ends inside them.
bool ReadScreen(GifByteReader& reader, GifColorTable& global) {
    std::uint8_t screen[kScreenDescriptorSize];
    if (!reader.ReadBytes(screen, sizeof screen) || std::memcmp(screen, "GIF8", 4) != 0) return false;
    const int flags = screen[10];
    return (flags & kColorTableFlag) == 0 || ReadColorTable(reader, flags, global);
}

// From where the reader stands to the next image separator, reading the extensions on the
// way into the control and the codec, and passing over any other byte (a writer's stray
// byte, as other decoders do). False at the trailer or the end of the stream.
bool FindNextImage(GifByteReader& reader, GifFrameControl& control, GifCodec& codec) {
    for (;;) {
        const int introducer = reader.ReadByte();
        if (introducer < 0 || introducer == kTrailer) return false;
        if (introducer == kImageSeparator) return true;
        if (introducer == kExtensionIntroducer && !ParseExtension(reader, control, codec)) return false;
    }
}

// An image's descriptor, after its separator, and the colours it is drawn in.
struct GifFrameLayout {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int flags = 0;
    const GifColorTable* table = nullptr;
    int depth = 1;  // of the picture the decoder makes: enough bits for the table's entries
};

// Reads the descriptor and its local colour table into `local`; false when the stream ends
// inside them.
bool ReadFrameLayout(GifByteReader& reader, const GifColorTable& global, GifColorTable& local,
                     GifFrameLayout& layout) {
    std::uint8_t descriptor[kImageDescriptorSize];
    if (!reader.ReadBytes(descriptor, sizeof descriptor)) return false;
    layout.left = ReadWord(descriptor);
    layout.top = ReadWord(descriptor + 2);
    layout.width = ReadWord(descriptor + 4);
    layout.height = ReadWord(descriptor + 6);
    layout.flags = descriptor[8];
    layout.table = global.count > 0 ? &global : nullptr;
    if ((layout.flags & kColorTableFlag) != 0) {
        if (!ReadColorTable(reader, layout.flags, local)) return false;
        layout.table = &local;
    }
    const int entries = layout.table != nullptr ? layout.table->count : 0;
    layout.depth = entries < 3 ? 1 : entries <= 16 ? 4 : 8;
    return true;
}

// The picture the image's descriptor declares, at the depth its colour table needs.
std::int64_t PictureBytesOf(const GifFrameLayout& layout) {
    return DibRowBytes(layout.width, layout.depth) * layout.height;
}

// One decoding pass over a file, up to the wanted frame.
class GifDecoding {
public:
    GifDecoding(GifCodec& codec, ImageStream* stream) : codec_(codec), stream_(stream), reader_(stream) {}

    // Leaves the stream right after the last byte the decoder took.
    bool Run() {
        const bool decoded = Walk();
        reader_.SyncStream();
        return decoded;
    }

    int Disposal() const { return control_.disposal; }
    // Why Run gave false; null when it did not.
    const char* Failure() const { return failure_.empty() ? nullptr : failure_.c_str(); }
    // The frame decoded last, or one it was drawn over, was filled in only in part.
    bool Damaged() const { return damaged_; }

private:
    bool Walk() {
        if (!ReadScreen(reader_, global_)) return Fail(kNotGif);
        reader_.SyncStream();
        const int frames = codec_.CountFrames(stream_);
        codec_.Attributes().frameCount = frames;
        const int wanted = codec_.FrameIndex();
        if (wanted < 0 || wanted >= frames) return Fail(frames == 0 ? kEndsEarly : kNoFrame);

        for (int frame = 0;; ++frame) {
            if (!FindNextImage(reader_, control_, codec_)) return Fail(kEndsEarly);
            const bool decoded = DecodeFrame(frame, frames);
            if (frame == wanted) return decoded;
            // A graphic control belongs to the one image after it.
            control_.transparentIndex = -1;
        }
    }

    bool DecodeFrame(int frameNumber, int frameCount) {
        GifFrameLayout layout;
        if (!ReadFrameLayout(reader_, global_, local_, layout)) return Fail(kEndsEarly);
        const int left = layout.left;
        const int top = layout.top;
        const int width = layout.width;
        const int height = layout.height;
        const int flags = layout.flags;
        const GifColorTable* table = layout.table;
        if (width == 0 || height == 0) {
            // Nothing to show; step over the data.
            if (reader_.ReadByte() >= 0) reader_.SkipSubBlocks();
            return Fail(frameNumber == 0 ? kFirstEmpty : kLaterEmpty);
        }
        const int depth = layout.depth;
        if (PictureBytesOf(layout) > kMaxImageBytes) return Fail(BeyondLimitText(PictureBytesOf(layout)));

        // "Do not dispose": the frame is drawn over the picture so far.
        std::unique_ptr<RasterImage> canvas;
        if (frameNumber > 0 && control_.disposal == 1 && codec_.HasPixels()) {
            canvas = std::make_unique<RasterImage>(codec_, true, true, true);
            if (!canvas->HasPixels()) return Fail(kNoMemory);
        }
        if (codec_.Allocate(width, height, depth, ImageFormat::Gif) == nullptr) return Fail(kNoMemory);
        // Rows the data never reaches stay index 0 instead of leftover memory.
        std::memset(codec_.PixelBits(), 0, codec_.Header().biSizeImage);
        SetFramePalette(codec_, table, control_.transparentIndex);
        ImageAttributes& attributes = codec_.Attributes();
        attributes.transparentIndex = control_.transparentIndex;
        attributes.frameOffsetX = left;
        attributes.frameOffsetY = top;
        attributes.frameDelay = control_.delay;
        attributes.frameCount = frameCount;

        GifFrameRows rows(codec_, (flags & kInterlaceFlag) != 0);
        const int result = lzw_.Decode(reader_, width, rows);
        lzw_.FinishData(reader_);
        // Data that ends before the last row or holds impossible codes leaves a frame filled
        // in only in part. A frame drawn over the one before carries that one's damage.
        const bool frameDamaged = !rows.Complete() || lzw_.BadCodeCount() > 0 ||
                                  (result != GifLzwDecoder::kFinished && result != GifLzwDecoder::kSinkFull);
        damaged_ = frameDamaged || (canvas != nullptr && damaged_);

        if (canvas != nullptr) {
            PasteFrame(*canvas, codec_, left, top, control_.transparentIndex);
            codec_.TakeOver(*canvas);
            codec_.Attributes().frameDelay = control_.delay;
            codec_.Attributes().frameCount = frameCount;
        }
        return true;
    }

    bool Fail(std::string reason) {
        failure_ = std::move(reason);
        return false;
    }

    GifCodec& codec_;
    ImageStream* stream_;
    std::string failure_;
    GifByteReader reader_;
    GifLzwDecoder lzw_;
    GifColorTable global_;
    GifColorTable local_;
    GifFrameControl control_;
    bool damaged_ = false;
};

// Writes bytes and remembers whether the stream took them all.
class GifWriter {
public:
    explicit GifWriter(ImageStream* stream) : stream_(stream) {}

    void Bytes(const void* data, std::size_t count) {
        if (stream_->Write(data, 1, count) != count) failed_ = true;
    }
    void Byte(int value) {
        const auto byte = static_cast<std::uint8_t>(value);
        Bytes(&byte, 1);
    }
    void Word(int value) {
        Byte(value & 0xFF);
        Byte((value >> 8) & 0xFF);
    }
    void Fail() { failed_ = true; }
    // Flushes the stream; true when every byte went out.
    bool Finish() {
        stream_->Flush();
        return !failed_ && stream_->HasError() <= 0;
    }
    ImageStream* Stream() const { return stream_; }

private:
    ImageStream* stream_;
    bool failed_ = false;
};

void WriteScreen(GifWriter& writer, const RasterImage& image) {
    const int depth = image.BitsPerPixel();
    writer.Bytes("GIF87a", 6);
    writer.Word(image.Width());
    writer.Word(image.Height());
    writer.Byte(kColorTableFlag | ((depth - 1) << 5) | (depth - 1));
    writer.Byte(0);
    writer.Byte(0);
    const int entries = 1 << depth;
    std::uint8_t table[256 * 3];
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD entry = image.GetPaletteQuad(static_cast<std::uint8_t>(i));
        table[3 * i] = entry.rgbRed;
        table[3 * i + 1] = entry.rgbGreen;
        table[3 * i + 2] = entry.rgbBlue;
    }
    writer.Bytes(table, static_cast<std::size_t>(entries) * 3);
}

void WriteRepeatExtension(GifWriter& writer, int repeatCount) {
    const std::uint8_t head[] = {0x21, 0xFF, 0x0B};
    writer.Bytes(head, sizeof head);
    writer.Bytes("NETSCAPE2.0", 11);
    writer.Byte(3);
    writer.Byte(1);
    writer.Word(repeatCount);
    writer.Byte(0);
}

void WriteGraphicControl(GifWriter& writer, const RasterImage& image, int disposal) {
    const int transparent = image.TransparentIndex();
    const std::uint8_t head[] = {0x21, 0xF9, 0x04};
    writer.Bytes(head, sizeof head);
    writer.Byte(((disposal & 7) << 2) | (transparent >= 0 ? 1 : 0));
    writer.Word(image.Attributes().frameDelay & 0xFFFF);
    writer.Byte(transparent >= 0 ? transparent & 0xFF : 0);
    writer.Byte(0);
}

void WriteImageBlock(GifWriter& writer, GifLzwEncoder& encoder, const RasterImage& image, int left, int top) {
    writer.Byte(kImageSeparator);
    writer.Word(left);
    writer.Word(top);
    writer.Word(image.Width());
    writer.Word(image.Height());
    writer.Byte(0);
    if (!encoder.WriteImageData(writer.Stream(), image)) writer.Fail();
}

void WriteCommentAndTrailer(GifWriter& writer, const char* comment) {
    const std::size_t length = std::strlen(comment);
    if (length > 0) {
        writer.Byte(kExtensionIntroducer);
        writer.Byte(kCommentLabel);
        writer.Byte(static_cast<int>(length));
        writer.Bytes(comment, length);
        writer.Byte(0);
    }
    writer.Byte(kTrailer);
}

// The reason an image cannot be written as a GIF frame, or null.
const char* UnwritableReason(const RasterImage& image) {
    if (image.BitsPerPixel() > 8) return kTooDeep;
    if (!image.HasPixels()) return kNoPixels;
    return nullptr;
}

}  // namespace

bool GifCodec::DecodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    try {
        GifDecoding decoding(*this, stream);
        const bool decoded = decoding.Run();
        disposalMode_ = decoding.Disposal();
        if (decoded && decoding.Damaged()) MarkDamaged();
        if (!decoded) SetErrorText(decoding.Failure() != nullptr ? decoding.Failure() : kEndsEarly);
        return decoded;
    } catch (...) {
        // Only memory can run out here.
        SetErrorText(kNoMemory);
        return false;
    }
}

std::optional<ImageHeader> GifCodec::ReadHeader(ImageStream* stream, bool* endsBeforeData) {
    if (endsBeforeData != nullptr) *endsBeforeData = false;
    if (stream == nullptr) return std::nullopt;
    GifCodec scratch;
    GifByteReader reader(stream);
    GifColorTable global;
    GifColorTable local;
    GifFrameControl control;
    GifFrameLayout layout;
    const bool found = ReadScreen(reader, global) && FindNextImage(reader, control, scratch) &&
                       ReadFrameLayout(reader, global, local, layout);
    // The image's data begins with its code size and its first block's length.
    const bool dataBegins = found && reader.ReadByte() >= 0 && reader.ReadByte() >= 0;
    if (endsBeforeData != nullptr) *endsBeforeData = !dataBegins && reader.RanOut();
    if (!found || layout.width == 0 || layout.height == 0 || PictureBytesOf(layout) > kMaxImageBytes) {
        return std::nullopt;
    }
    ImageHeader header;
    header.size = SIZE{layout.width, layout.height};
    header.bitsPerPixel = layout.depth;
    return header;
}

int GifCodec::CountFrames(ImageStream* stream) {
    if (stream == nullptr) return 0;
    const std::int64_t start = stream->Tell();
    int frames = 0;
    try {
        GifByteReader reader(stream);
        frames = CountImages(reader);
    } catch (...) {
        frames = 0;
    }
    stream->Seek(start, SEEK_SET);
    return frames;
}

bool GifCodec::EncodeStream(ImageStream* stream) {
    if (stream == nullptr) {
        SetErrorText(kNoStream);
        return false;
    }
    if (const char* reason = UnwritableReason(*this)) {
        SetErrorText(reason);
        return false;
    }
    try {
        GifLzwEncoder encoder;
        GifWriter writer(stream);
        WriteScreen(writer, *this);
        WriteGraphicControl(writer, *this, disposalMode_);
        // The screen is the image's own size, so a lone frame sits at its origin; an offset
        // kept from a decoded animation frame would push it off the screen.
        WriteImageBlock(writer, encoder, *this, 0, 0);
        WriteCommentAndTrailer(writer, comment_);
        if (writer.Finish()) return true;
    } catch (...) {
        // Only memory can run out here.
    }
    SetErrorText(kWriteError);
    return false;
}

bool GifCodec::EncodeFrames(ImageStream* stream, RasterImage** images, int count) {
    if (stream == nullptr) {
        SetErrorText(kNoFramesStream);
        return false;
    }
    if (images == nullptr || count <= 0 || images[0] == nullptr) {
        SetErrorText(kNoImages);
        return false;
    }
    // Everything is checked before the first byte, so a refused animation writes nothing.
    for (int i = 0; i < count; ++i) {
        if (images[i] == nullptr) {
            SetErrorText(kBadImage);
            return false;
        }
        if (const char* reason = UnwritableReason(*images[i])) {
            SetErrorText(reason);
            return false;
        }
    }
    try {
        GifLzwEncoder encoder;
        GifWriter writer(stream);
        WriteScreen(writer, *images[0]);
        WriteRepeatExtension(writer, repeatCount_);
        for (int i = 0; i < count; ++i) {
            const RasterImage& frame = *images[i];
            WriteGraphicControl(writer, frame, disposalMode_);
            WriteImageBlock(writer, encoder, frame, frame.Attributes().frameOffsetX, frame.Attributes().frameOffsetY);
        }
        WriteCommentAndTrailer(writer, comment_);
        if (writer.Finish()) return true;
    } catch (...) {
        // Only memory can run out here.
    }
    SetErrorText(kWriteError);
    return false;
}

void GifCodec::SetCommentText(const char* text) {
    if (text == nullptr) return;
    const std::size_t length = strnlen(text, kCommentLength);
    std::memcpy(comment_, text, length);
    comment_[length] = '\0';
}

void GifCodec::CommentText(char* destination) const {
    if (destination == nullptr) return;
    std::memcpy(destination, comment_, sizeof comment_);
}

}  // namespace kelvara
