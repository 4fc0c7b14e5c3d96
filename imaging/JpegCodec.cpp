#include "imaging/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/DecodeMemory.h"
#include "imaging/ImageStream.h"
#include "imaging/JpegCoefficients.h"
#include "imaging/JpegScanlines.h"

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

namespace kelvara {
namespace {

// Large enough that a photo is read and written in a few dozen stream calls.
constexpr std::size_t kStreamBufferSize = 64 * 1024;
// Rows handed to libjpeg per call; it returns fewer when it has fewer ready.
constexpr int kRowsPerCall = 16;

constexpr const char* kPaletteRefused = "JPEG can save only RGB or GreyScale images";
constexpr const char* kNoMemory = "Can't allocate memory";
constexpr const char* kNoPixels = "No image to save";
constexpr const char* kBadComponents = "JPEG with this number of colour components not supported";
constexpr const char* kBadScale = "JPEG scale must be 1, 2, 4 or 8";
constexpr const char* kTooLarge = "JPEG dimensions out of range";
// Stands for BeyondLimitText, which needs the header to say how much.
constexpr const char* kBeyondPicture = "JPEG picture beyond the limit";
constexpr const char* kCancelled = "JPEG decoding cancelled";

// The full-size picture of the header, 8 or 24 bits a pixel.
std::int64_t PictureBytes(const jpeg_decompress_struct& info) {
    const std::int64_t bytesPerPixel = info.num_components == 1 ? 1 : 3;
    return std::int64_t{info.image_width} * info.image_height * bytesPerPixel;
}

// What libjpeg holds beside the picture: with several scans, every coefficient of the
// picture.
std::int64_t CoefficientBytes(jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(&info) && !info.buffered_image) return 0;
    return CoefficientBufferBytes(info);
}

// Why libjpeg's header makes no picture this codec decodes, or null: libjpeg does its work on
// the full picture whatever the output scale, so the declared size must be one the library
// could hold; and the codec reads grey, three-component and CMYK files only.
const char* HeaderFault(jpeg_decompress_struct& info) {
    if (info.image_width > kMaxImageDimension || info.image_height > kMaxImageDimension) return kTooLarge;
    // libjpeg would refuse coefficients beyond its memory only once it had started.
    if (PictureBytes(info) > kMaxImageBytes || CoefficientBytes(info) > kMaxImageBytes) return kBeyondPicture;
    if (info.num_components != 1 && info.num_components != 3 && info.num_components != 4) return kBadComponents;
    return nullptr;
}

// The error text of a fault: a picture beyond the limit says what reading it needs. Its own
// frame, so that the text is gone before libjpeg may jump again.
void SetFaultText(RasterImage& image, const char* fault, std::int64_t pictureBytes) {
    if (fault == kBeyondPicture) {
        image.SetErrorText(BeyondLimitText(pictureBytes).c_str());
    } else {
        image.SetErrorText(fault);
    }
}

// Grey decodes to 8-bit rows, everything else to 24-bit ones.
int DecodedDepth(const jpeg_decompress_struct& info) { return info.num_components == 1 ? 8 : 24; }

ImageHeader HeaderOf(jpeg_decompress_struct& info) {
    ImageHeader header;
    header.size = SIZE{static_cast<std::int32_t>(info.image_width), static_cast<std::int32_t>(info.image_height)};
    header.bitsPerPixel = DecodedDepth(info);
    header.decoderBytes = CoefficientBytes(info);
    return header;
}

// libjpeg's error manager extended by the jump back into the codec and the image whose
// error text receives the message.
struct JpegErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jump;
    RasterImage* image;
};

[[noreturn]] void JpegErrorExit(j_common_ptr common) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(common->err);
    char message[JMSG_LENGTH_MAX] = {};
    (*common->err->format_message)(common, message);
    errors->image->SetErrorText(message);
    std::longjmp(errors->jump, 1);
}

// Warnings that lose no pixel: a colour transform or JFIF revision libjpeg does not know, an
// ICC profile the codec never reads, and stray bytes before a marker, which libjpeg passes
// over whole (many cameras and editors leave one). The data ending early, a bad code or a lost
// restart do lose pixels, and so does anything this list does not name.
bool WarningLeavesPixelsWhole(int code) {
    return code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC ||
           code == JWRN_EXTRANEOUS_DATA;
}

// libjpeg reports a file cut short or corrupt data as a warning and decodes on, filling in
// what it cannot read. Such a decode marks the image damaged; nothing is printed.
void JpegEmitMessage(j_common_ptr common, int level) {
    if (level >= 0) return;  // trace messages
    ++common->err->num_warnings;
    auto* errors = reinterpret_cast<JpegErrorManager*>(common->err);
    if (common->is_decompressor && !WarningLeavesPixelsWhole(common->err->msg_code)) errors->image->MarkDamaged();
}

void JpegOutputMessage(j_common_ptr) {}

jpeg_error_mgr* InitErrorManager(JpegErrorManager& errors, RasterImage& image) {
    jpeg_std_error(&errors.library);
    errors.library.error_exit = JpegErrorExit;
    errors.library.emit_message = JpegEmitMessage;
    errors.library.output_message = JpegOutputMessage;
    errors.image = &image;
    return &errors.library;
}

// libjpeg's memory manager with every request counted against the thread's decode limit
// (DecodeMemory.h) before the library's own allocator takes it; a request past the limit ends
// the decode with libjpeg's out-of-memory error. libjpeg's allocator calls its own functions
// inside, so nothing is counted twice. Everything counted is given back when the decode ends.
struct JpegMemoryCount {
    jpeg_memory_mgr library;  // the original functions
    std::int64_t claimed;
    bool refused;
};

JpegMemoryCount& CountOf(j_common_ptr common) { return *static_cast<JpegMemoryCount*>(common->client_data); }

void Claim(j_common_ptr common, std::int64_t bytes) {
    JpegMemoryCount& count = CountOf(common);
    if (!ClaimDecodeMemory(bytes)) {
        count.refused = true;
        ERREXIT1(common, JERR_OUT_OF_MEMORY, 0);
    }
    count.claimed += bytes;
}

void* CountedSmall(j_common_ptr common, int pool, std::size_t bytes) {
    Claim(common, static_cast<std::int64_t>(bytes));
    return CountOf(common).library.alloc_small(common, pool, bytes);
}

void* CountedLarge(j_common_ptr common, int pool, std::size_t bytes) {
    Claim(common, static_cast<std::int64_t>(bytes));
    return CountOf(common).library.alloc_large(common, pool, bytes);
}

JSAMPARRAY CountedSampleArray(j_common_ptr common, int pool, JDIMENSION samples, JDIMENSION rows) {
    Claim(common, std::int64_t{samples} * rows * static_cast<std::int64_t>(sizeof(JSAMPLE)));
    return CountOf(common).library.alloc_sarray(common, pool, samples, rows);
}

JBLOCKARRAY CountedBlockArray(j_common_ptr common, int pool, JDIMENSION blocks, JDIMENSION rows) {
    Claim(common, std::int64_t{blocks} * rows * static_cast<std::int64_t>(sizeof(JBLOCK)));
    return CountOf(common).library.alloc_barray(common, pool, blocks, rows);
}

// A whole-picture array is held in memory whole (there is no backing store).
jvirt_sarray_ptr CountedVirtualSamples(j_common_ptr common, int pool, boolean zero, JDIMENSION samples,
                                       JDIMENSION rows, JDIMENSION access) {
    Claim(common, std::int64_t{samples} * rows * static_cast<std::int64_t>(sizeof(JSAMPLE)));
    return CountOf(common).library.request_virt_sarray(common, pool, zero, samples, rows, access);
}

jvirt_barray_ptr CountedVirtualBlocks(j_common_ptr common, int pool, boolean zero, JDIMENSION blocks,
                                      JDIMENSION rows, JDIMENSION access) {
    Claim(common, std::int64_t{blocks} * rows * static_cast<std::int64_t>(sizeof(JBLOCK)));
    return CountOf(common).library.request_virt_barray(common, pool, zero, blocks, rows, access);
}

void CountMemory(jpeg_decompress_struct& info, JpegMemoryCount& count) {
    count.library = *info.mem;
    count.claimed = 0;
    count.refused = false;
    info.client_data = &count;
    info.mem->alloc_small = CountedSmall;
    info.mem->alloc_large = CountedLarge;
    info.mem->alloc_sarray = CountedSampleArray;
    info.mem->alloc_barray = CountedBlockArray;
    info.mem->request_virt_sarray = CountedVirtualSamples;
    info.mem->request_virt_barray = CountedVirtualBlocks;
}

// The source and destination managers over a borrowed stream, with one buffer for both
// directions. The stream stays the caller's: nothing here closes or frees it.
class JpegStreamManager {
public:
    explicit JpegStreamManager(ImageStream* stream)
        : stream_(stream), buffer_(new (std::nothrow) JOCTET[kStreamBufferSize]) {
        source_.owner = this;
        source_.library.init_source = InitSource;
        source_.library.fill_input_buffer = FillInputBuffer;
        source_.library.skip_input_data = SkipInputData;
        source_.library.resync_to_restart = jpeg_resync_to_restart;
        source_.library.term_source = TermSource;
        source_.library.next_input_byte = nullptr;
        source_.library.bytes_in_buffer = 0;
        destination_.owner = this;
        destination_.library.init_destination = InitDestination;
        destination_.library.empty_output_buffer = EmptyOutputBuffer;
        destination_.library.term_destination = TermDestination;
    }
    JpegStreamManager(const JpegStreamManager&) = delete;
    JpegStreamManager& operator=(const JpegStreamManager&) = delete;

    bool HasBuffer() const { return buffer_ != nullptr; }
    // The stream ended before libjpeg had what it asked for.
    bool RanOut() const { return ranOut_; }
    jpeg_source_mgr* Source() { return &source_.library; }
    jpeg_destination_mgr* Destination() { return &destination_.library; }

private:
    // libjpeg hands back only its own structure; the link leads from it to the manager.
    struct SourceLink {
        jpeg_source_mgr library{};
        JpegStreamManager* owner = nullptr;
    };
    struct DestinationLink {
        jpeg_destination_mgr library{};
        JpegStreamManager* owner = nullptr;
    };

    static JpegStreamManager& Of(jpeg_source_mgr* source) {
        return *reinterpret_cast<SourceLink*>(source)->owner;
    }
    static JpegStreamManager& Of(jpeg_destination_mgr* destination) {
        return *reinterpret_cast<DestinationLink*>(destination)->owner;
    }

    static void InitSource(j_decompress_ptr info) { Of(info->src).startOfFile_ = true; }

    static boolean FillInputBuffer(j_decompress_ptr info) {
        JpegStreamManager& self = Of(info->src);
        std::size_t count = self.stream_->Read(self.buffer_.get(), 1, kStreamBufferSize);
        if (count == 0) {
            self.ranOut_ = true;
            if (self.startOfFile_) ERREXIT(info, JERR_INPUT_EMPTY);
            // A file cut short still decodes: a fake end-of-image marker lets libjpeg finish
            // with what it has.
            WARNMS(info, JWRN_JPEG_EOF);
            self.buffer_[0] = 0xFF;
            self.buffer_[1] = JPEG_EOI;
            count = 2;
        }
        info->src->next_input_byte = self.buffer_.get();
        info->src->bytes_in_buffer = count;
        self.startOfFile_ = false;
        return TRUE;
    }

    static void SkipInputData(j_decompress_ptr info, long count) {
        if (count < 1) return;
        jpeg_source_mgr* source = info->src;
        while (count > static_cast<long>(source->bytes_in_buffer)) {
            count -= static_cast<long>(source->bytes_in_buffer);
            (*source->fill_input_buffer)(info);
        }
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<std::size_t>(count);
    }

    static void TermSource(j_decompress_ptr) {}

    static void InitDestination(j_compress_ptr info) {
        JpegStreamManager& self = Of(info->dest);
        info->dest->next_output_byte = self.buffer_.get();
        info->dest->free_in_buffer = kStreamBufferSize;
    }

    static boolean EmptyOutputBuffer(j_compress_ptr info) {
        JpegStreamManager& self = Of(info->dest);
        if (self.stream_->Write(self.buffer_.get(), 1, kStreamBufferSize) != kStreamBufferSize) {
            ERREXIT(info, JERR_FILE_WRITE);
        }
        info->dest->next_output_byte = self.buffer_.get();
        info->dest->free_in_buffer = kStreamBufferSize;
        return TRUE;
    }

    // Any shortfall at the end is an error too: a file missing its tail is not a success.
    static void TermDestination(j_compress_ptr info) {
        JpegStreamManager& self = Of(info->dest);
        const std::size_t count = kStreamBufferSize - info->dest->free_in_buffer;
        if (count > 0 && self.stream_->Write(self.buffer_.get(), 1, count) != count) ERREXIT(info, JERR_FILE_WRITE);
        if (self.stream_->Flush() != 0 || self.stream_->HasError() != 0) ERREXIT(info, JERR_FILE_WRITE);
    }

    SourceLink source_;
    DestinationLink destination_;
    ImageStream* stream_;
    std::unique_ptr<JOCTET[]> buffer_;
    bool startOfFile_ = true;
    bool ranOut_ = false;
};

void ZeroRowPadding(std::uint8_t* row, int usedBytes, int stride) {
    if (stride > usedBytes) std::memset(row + usedBytes, 0, static_cast<std::size_t>(stride - usedBytes));
}

// Adobe CMYK files store inverted inks, so C x K / 255 is already the red level.
void CmykRowToBgr(const JSAMPLE* cmyk, int width, std::uint8_t* bgr) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const int black = cmyk[3];
        bgr[0] = static_cast<std::uint8_t>(cmyk[2] * black / 255);
        bgr[1] = static_cast<std::uint8_t>(cmyk[1] * black / 255);
        bgr[2] = static_cast<std::uint8_t>(cmyk[0] * black / 255);
    }
}

// Reads the scanlines top-down straight into the image's bottom-up rows.
void ReadScanlines(jpeg_decompress_struct& info, RasterImage& image) {
    const int height = image.Height();
    const int width = image.Width();
    const int stride = image.RowStride();
    if (info.out_color_space == JCS_CMYK) {
        JSAMPARRAY cmyk = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                    info.output_width * 4, 1);
        while (info.output_scanline < info.output_height) {
            if (CancelRequested(image)) return;
            std::uint8_t* row = image.Row(height - 1 - static_cast<int>(info.output_scanline));
            if (jpeg_read_scanlines(&info, cmyk, 1) != 1) return;
            CmykRowToBgr(cmyk[0], width, row);
            ZeroRowPadding(row, width * 3, stride);
        }
        return;
    }
    const int usedBytes = width * info.output_components;
    JSAMPROW rows[kRowsPerCall];
    while (info.output_scanline < info.output_height) {
        if (CancelRequested(image)) return;
        const int first = static_cast<int>(info.output_scanline);
        const int count = std::min(kRowsPerCall, height - first);
        for (int i = 0; i < count; ++i) {
            rows[i] = image.Row(height - 1 - (first + i));
            ZeroRowPadding(rows[i], usedBytes, stride);
        }
        if (jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)) == 0) return;
    }
}

// The header step, the start of every decode: libjpeg reads the markers up to the first scan,
// then the codec checks what they declare. Called under the caller's libjpeg error handling;
// the fault, or null.
const char* HeaderStep(jpeg_decompress_struct& info, JpegStreamManager& manager) {
    info.src = manager.Source();
    jpeg_read_header(&info, TRUE);
    return HeaderFault(info);
}

// The whole decode under libjpeg's error handling. Its locals are trivially destructible:
// a libjpeg error jumps back into this function from deep inside the library.
bool RunDecompress(RasterImage& image, jpeg_decompress_struct& info, JpegErrorManager& errors,
                   JpegStreamManager& manager, JpegMemoryCount& count, int denominator) {
    info.err = InitErrorManager(errors, image);
    if (setjmp(errors.jump) != 0) {
        if (count.refused) image.SetErrorText(kBeyondHeaderMemoryText);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    CountMemory(info, count);
    // Multi-scan files keep every coefficient in memory; a damaged header must not make
    // libjpeg reach for more than a picture may take (beyond it, decoding fails).
    info.mem->max_memory_to_use = kMaxImageBytes;
    if (const char* fault = HeaderStep(info, manager)) {
        SetFaultText(image, fault, PictureBytes(info) + CoefficientBytes(info));
        jpeg_destroy_decompress(&info);
        return false;
    }

    switch (info.num_components) {
        case 1: info.out_color_space = JCS_GRAYSCALE; break;
        // libjpeg-turbo writes the DIB's blue, green, red order itself, saving a swap pass.
        case 3: info.out_color_space = JCS_EXT_BGR; break;
        default: info.out_color_space = JCS_CMYK; break;
    }
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(denominator);
    jpeg_calc_output_dimensions(&info);

    const int depth = DecodedDepth(info);
    if (image.Allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height), depth,
                       ImageFormat::Jpeg) == nullptr) {
        image.SetErrorText(kNoMemory);
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (depth == 8) image.SetGrayRamp();

    jpeg_start_decompress(&info);
    ReadScanlines(info, image);
    if (CancelRequested(image)) {
        image.SetErrorText(kCancelled);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The header step alone, under libjpeg's error handling; trivially destructible locals.
bool RunReadHeader(RasterImage& errorImage, jpeg_decompress_struct& info, JpegErrorManager& errors,
                   JpegStreamManager& manager, ImageHeader& header) {
    info.err = InitErrorManager(errors, errorImage);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    const bool decodable = HeaderStep(info, manager) == nullptr;
    if (decodable) header = HeaderOf(info);
    jpeg_destroy_decompress(&info);
    return decodable;
}

// The whole encode under libjpeg's error handling; trivially destructible locals as above.
bool RunCompress(RasterImage& image, jpeg_compress_struct& info, JpegErrorManager& errors,
                 JpegStreamManager& manager, bool gray) {
    info.err = InitErrorManager(errors, image);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = manager.Destination();
    info.image_width = static_cast<JDIMENSION>(image.Width());
    info.image_height = static_cast<JDIMENSION>(image.Height());
    info.input_components = gray ? 1 : 3;
    // The rows go to libjpeg as stored; it reads blue, green, red itself.
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, image.CompressionQuality(), TRUE);
    jpeg_start_compress(&info, TRUE);
    WriteImageScanlines(info, image);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Leaves the reason in the image's error text; the codec's result is false.
bool Fail(RasterImage& image, const char* text) {
    image.SetErrorText(text);
    return false;
}

}  // namespace

bool JpegCodec::DecodeStream(ImageStream* stream) { return DecodeStreamScaled(stream, 1); }

bool JpegCodec::DecodeStreamScaled(ImageStream* stream, int denominator) {
    if (stream == nullptr) return false;
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) return Fail(*this, kBadScale);
    JpegStreamManager manager(stream);
    if (!manager.HasBuffer()) return Fail(*this, kNoMemory);
    JpegErrorManager errors;
    jpeg_decompress_struct info{};
    JpegMemoryCount count{};
    const bool decoded = RunDecompress(*this, info, errors, manager, count, denominator);
    ReleaseDecodeMemory(count.claimed);
    return decoded;
}

std::optional<ImageHeader> JpegCodec::ReadHeader(ImageStream* stream, bool* endsBeforeData) {
    if (endsBeforeData != nullptr) *endsBeforeData = false;
    if (stream == nullptr) return std::nullopt;
    JpegStreamManager manager(stream);
    if (!manager.HasBuffer()) return std::nullopt;
    RasterImage errorImage(ImageFormat::Jpeg);
    JpegErrorManager errors;
    jpeg_decompress_struct info{};
    ImageHeader header;
    if (!RunReadHeader(errorImage, info, errors, manager, header)) {
        // libjpeg stops at the end of the stream (a made-up end marker) without its first scan.
        if (endsBeforeData != nullptr) *endsBeforeData = manager.RanOut();
        return std::nullopt;
    }
    return header;
}

bool JpegCodec::EncodeStream(ImageStream* stream) {
    if (stream == nullptr) return false;
    if (!HasPixels()) return Fail(*this, kNoPixels);
    // A grey ramp is written as one component; only an 8-bit image can hold one, since the
    // rows are handed to libjpeg as one sample per byte.
    const bool gray = BitsPerPixel() == 8 && HasGrayPalette();
    if (BitsPerPixel() != 24 && !gray) return Fail(*this, kPaletteRefused);
    JpegStreamManager manager(stream);
    if (!manager.HasBuffer()) return Fail(*this, kNoMemory);
    JpegErrorManager errors;
    jpeg_compress_struct info{};
    return RunCompress(*this, info, errors, manager, gray);
}

bool DecodeJpegScaled(ImageStream* stream, int denominator, RasterImage& target) {
    JpegCodec codec;
    if (!codec.DecodeStreamScaled(stream, denominator)) {
        target.SetErrorText(codec.ErrorText());
        return false;
    }
    target.TakeOver(codec);
    return true;
}

bool LoadJpegScaled(const char* path, int denominator, RasterImage& target) {
    if (path == nullptr) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    bool decoded = false;
    {
        ImageStream stream(file);
        decoded = DecodeJpegScaled(&stream, denominator, target);
    }
    std::fclose(file);
    return decoded;
}

}  // namespace kelvara
