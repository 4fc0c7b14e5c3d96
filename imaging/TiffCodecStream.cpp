#include "imaging/TiffCodecStream.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>

#include "imaging/DecodeMemory.h"
#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"

namespace kelvara {

// What libtiff hands back to the client procedures: the stream, the stream the glue opened
// itself (when it did), and the message libtiff last gave about this file.
struct TiffClient {
    ImageStream* stream = nullptr;
    std::unique_ptr<ImageStream> owned;
    // A file mapped for libtiff (memory streams are handed over as they are).
    void* fileMapping = nullptr;
    std::size_t fileMappingSize = 0;
    char lastMessage[kErrorTextSize] = {};
    // A decoder warned about the pixel data (cut short, corrupt) and decoded on.
    bool pixelDataDamaged = false;
};

namespace {

constexpr const char* kStreamName = "TIFF IMAGE";

std::atomic<int> g_tiffRowProgress{0};
std::atomic<int> g_tiffCancelRequest{0};

ImageStream* StreamOf(thandle_t handle) { return static_cast<TiffClient*>(handle)->stream; }

tmsize_t TiffStreamRead(thandle_t handle, void* buffer, tmsize_t size) {
    if (size <= 0) return 0;
    return static_cast<tmsize_t>(StreamOf(handle)->Read(buffer, 1, static_cast<std::size_t>(size)));
}

tmsize_t TiffStreamWrite(thandle_t handle, void* buffer, tmsize_t size) {
    if (size <= 0) return 0;
    return static_cast<tmsize_t>(StreamOf(handle)->Write(buffer, 1, static_cast<std::size_t>(size)));
}

// libtiff's offsets are unsigned 64-bit; a relative move arrives as its two's complement.
// An offset the stream cannot address fails as lseek does, with -1.
toff_t TiffStreamSeek(thandle_t handle, toff_t offset, int whence) {
    constexpr toff_t kFailed = static_cast<toff_t>(-1);
    if (whence == SEEK_SET && offset > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max())) {
        return kFailed;
    }
    ImageStream* stream = StreamOf(handle);
    if (stream->Seek(static_cast<std::int64_t>(offset), whence) != 0) return kFailed;
    const std::int64_t position = stream->Tell();
    return position < 0 ? kFailed : static_cast<toff_t>(position);
}

// Only a stream the glue opened is closed; a caller's stream outlives the TIFF.
int TiffStreamClose(thandle_t handle) {
    auto* client = static_cast<TiffClient*>(handle);
    return client->owned != nullptr ? client->owned->Close() : 0;
}

toff_t TiffStreamSize(thandle_t handle) {
    const std::int64_t size = StreamOf(handle)->Size();
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

// Reading maps the whole stream: a memory block as it is, a regular file with mmap.
// libtiff only reads a mapping, and its unmapped path cannot read uncompressed tiles.
int TiffStreamMap(thandle_t handle, void** base, toff_t* size) {
    auto* client = static_cast<TiffClient*>(handle);
    ImageStream* stream = client->stream;
    if (stream->Kind() == StreamKind::Memory) {
        if (stream->Data() == nullptr || stream->UsedSize() <= 0) return 0;
        *base = const_cast<std::uint8_t*>(stream->Data());
        *size = static_cast<toff_t>(stream->UsedSize());
        return 1;
    }
    auto* file = static_cast<std::FILE*>(stream->Handle());
    struct stat status {};
    if (file == nullptr || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        return 0;
    }
    const auto bytes = static_cast<std::size_t>(status.st_size);
    void* mapping = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fileno(file), 0);
    if (mapping == MAP_FAILED) return 0;
    client->fileMapping = mapping;
    client->fileMappingSize = bytes;
    *base = mapping;
    *size = static_cast<toff_t>(bytes);
    return 1;
}

void TiffStreamUnmap(thandle_t handle, void* base, toff_t) {
    auto* client = static_cast<TiffClient*>(handle);
    if (client->fileMapping == nullptr || client->fileMapping != base) return;
    munmap(client->fileMapping, client->fileMappingSize);
    client->fileMapping = nullptr;
    client->fileMappingSize = 0;
}

void SilentTiffWarning(const char*, const char*, va_list) {}

void SilentTiffError(const char*, const char*, va_list) {}

// Per-file handlers: the text lands in the file's own client, so two threads reading at
// once never see each other's messages.
int RecordTiffMessage(TIFF*, void* userData, const char*, const char* format, va_list arguments) {
    auto* client = static_cast<TiffClient*>(userData);
    std::vsnprintf(client->lastMessage, sizeof client->lastMessage, format, arguments);
    return 1;
}

// libtiff names the function that warns. Its decoders ("LZWDecode", "Fax3Decode2D", ...,
// and "JPEGLib" for libjpeg inside the JPEG scheme) warn where the data ends early or is
// corrupt and go on filling the strip; warnings about tags leave the pixels whole.
bool ModuleDecodesPixels(const char* module) {
    return module != nullptr && (std::strstr(module, "Decode") != nullptr || std::strcmp(module, "JPEGLib") == 0);
}

int RecordTiffWarning(TIFF* tiff, void* userData, const char* module, const char* format, va_list arguments) {
    if (ModuleDecodesPixels(module)) static_cast<TiffClient*>(userData)->pixelDataDamaged = true;
    return RecordTiffMessage(tiff, userData, module, format, arguments);
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

std::int64_t TiffAllocationLimit() {
    const std::int64_t left = DecodeMemoryLeft();
    return left >= 0 ? std::max<std::int64_t>(left, 1) : kMaxImageBytes;
}

void InstallSilentTiffHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(SilentTiffWarning);
        TIFFSetErrorHandler(SilentTiffError);
    });
}

TiffFile::TiffFile() = default;

TiffFile::~TiffFile() { Close(); }

TiffFile::TiffFile(TiffFile&& other) noexcept : client_(std::move(other.client_)), tiff_(other.tiff_) {
    other.tiff_ = nullptr;
}

TiffFile& TiffFile::operator=(TiffFile&& other) noexcept {
    if (this != &other) {
        Close();
        client_ = std::move(other.client_);
        tiff_ = other.tiff_;
        other.tiff_ = nullptr;
    }
    return *this;
}

bool TiffFile::Close() {
    bool written = true;
    if (tiff_ != nullptr) {
        // libtiff ignores what the close procedure answers, so the file is flushed here.
        TIFFFlush(tiff_);
        ImageStream* owned = client_->owned.get();
        if (owned != nullptr && owned->Handle() != nullptr) written = owned->Flush() == 0 && owned->HasError() == 0;
        TIFFClose(tiff_);
    }
    tiff_ = nullptr;
    client_.reset();
    return written;
}

const char* TiffFile::LastMessage() const { return client_ != nullptr ? client_->lastMessage : ""; }

bool TiffFile::PixelDataDamaged() const { return client_ != nullptr && client_->pixelDataDamaged; }

TiffFile TiffClientOpenStream(std::unique_ptr<TiffClient> client, const char* name, const char* mode) {
    InstallSilentTiffHandlers();
    TiffFile file;
    if (client == nullptr || client->stream == nullptr) return file;
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (options == nullptr) return file;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(TiffAllocationLimit()));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), RecordTiffMessage, client.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), RecordTiffWarning, client.get());
    TIFF* tiff = TIFFClientOpenExt(name, mode, client.get(), TiffStreamRead, TiffStreamWrite, TiffStreamSeek,
                                   TiffStreamClose, TiffStreamSize, TiffStreamMap, TiffStreamUnmap, options.get());
    if (tiff == nullptr) {
        // libtiff does not call the close procedure when an open fails.
        if (client->owned != nullptr) client->owned->Close();
        return file;
    }
    file.client_ = std::move(client);
    file.tiff_ = tiff;
    return file;
}

TiffFile OpenTiffStream(ImageStream* stream, const char* mode) {
    auto client = std::make_unique<TiffClient>();
    client->stream = stream;
    return TiffClientOpenStream(std::move(client), kStreamName, mode);
}

TiffFile OpenTiffPath(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || std::strcmp(mode, "r") != 0) return TiffFile();
    auto client = std::make_unique<TiffClient>();
    client->owned = std::make_unique<ImageStream>(StreamKind::File);
    if (client->owned->Open(path, "rb") == nullptr) return TiffFile();
    client->stream = client->owned.get();
    return TiffClientOpenStream(std::move(client), path, mode);
}

int TiffRowProgress() { return g_tiffRowProgress.load(); }

void RequestTiffCancel(int flag) { g_tiffCancelRequest.store(flag); }

namespace {

// Rows per band: the strip or tile height, so each band decodes its strips once.
std::uint32_t BandRows(TIFF* tiff, std::uint32_t height) {
    std::uint32_t rows = 0;
    if (TIFFIsTiled(tiff)) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    return std::clamp<std::uint32_t>(rows, 1, std::max<std::uint32_t>(height, 1));
}

// libtiff's reader multiplies the colours by an unassociated alpha, which loses most of a
// faint pixel's colour. Declared associated (in memory only), the colours come as stored.
void TakeAlphaAsStored(TIFF* tiff) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || kinds == nullptr) return;
    std::vector<std::uint16_t> changed(kinds, kinds + count);
    if (std::find(changed.begin(), changed.end(), EXTRASAMPLE_UNASSALPHA) == changed.end()) return;
    std::replace(changed.begin(), changed.end(), std::uint16_t{EXTRASAMPLE_UNASSALPHA},
                 std::uint16_t{EXTRASAMPLE_ASSOCALPHA});
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<int>(count), changed.data());
}

}  // namespace

RgbaBandReader::RgbaBandReader(TIFF* tiff) : tiff_(tiff) {
    char message[1024] = {};
    if (tiff == nullptr) return;
    TakeAlphaAsStored(tiff);
    if (!TIFFRGBAImageOK(tiff, message)) return;
    if (!TIFFRGBAImageBegin(&image_, tiff, 1, message)) return;
    ready_ = true;
    image_.orientation = ORIENTATION_TOPLEFT;
    image_.req_orientation = ORIENTATION_TOPLEFT;
}

RgbaBandReader::~RgbaBandReader() {
    if (ready_) TIFFRGBAImageEnd(&image_);
}

bool RgbaBandReader::HasAlpha() const { return ready_ && image_.alpha != 0; }

bool RgbaBandReader::Read(const Sink& sink) {
    if (!ready_) return false;
    const std::uint32_t width = image_.width;
    const std::uint32_t height = image_.height;
    if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) return false;
    const std::uint32_t bandRows = BandRows(tiff_, height);
    const std::int64_t bandPixels = std::int64_t{width} * bandRows;
    if (bandPixels * 4 > TiffAllocationLimit()) return false;
    const DecodeMemoryClaim claim(bandPixels * 4);
    if (!claim) return false;
    std::vector<std::uint32_t> band;
    try {
        band.resize(static_cast<std::size_t>(bandPixels));
    } catch (const std::bad_alloc&) {
        return false;
    }

    g_tiffRowProgress.store(0);
    g_tiffCancelRequest.store(0);
    for (std::uint32_t row = 0; row < height; row += bandRows) {
        const std::uint32_t rows = std::min(bandRows, height - row);
        image_.row_offset = static_cast<int>(row);
        image_.col_offset = 0;
        if (!TIFFRGBAImageGet(&image_, band.data(), width, rows)) return false;
        sink(row, rows, band.data());
        g_tiffRowProgress.store(static_cast<int>(row));
        // A cancelled read keeps what it has and counts as done.
        if (g_tiffCancelRequest.exchange(0) != 0) break;
    }
    return true;
}

}  // namespace kelvara
