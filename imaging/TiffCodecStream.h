// The glue between libtiff and the image library: a TIFF opened over an ImageStream or a
// path, the silencing of libtiff's messages, and the process-wide row progress and cancel
// request of the RGBA band reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <tiffio.h>

namespace kelvara {

class ImageStream;
struct TiffClient;

// An open TIFF with the stream it reads or writes. Closing it (or destroying it) closes the
// TIFF and, when the glue opened the file itself, the file; a caller's stream stays open.
class TiffFile {
public:
    TiffFile();
    ~TiffFile();
    TiffFile(TiffFile&& other) noexcept;
    TiffFile& operator=(TiffFile&& other) noexcept;
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* Get() const { return tiff_; }
    explicit operator bool() const { return tiff_ != nullptr; }
    // False when a file the glue opened could not be written out whole.
    bool Close();
    // libtiff's last error or warning text for this file; empty when it said nothing.
    const char* LastMessage() const;
    // A decoder of libtiff warned that this file's pixel data is cut short or corrupt.
    bool PixelDataDamaged() const;

private:
    friend TiffFile TiffClientOpenStream(std::unique_ptr<TiffClient> client, const char* name, const char* mode);

    std::unique_ptr<TiffClient> client_;
    TIFF* tiff_ = nullptr;
};

// Opens a TIFF over the client's stream under the given name; mode "r" or "w". An empty
// TiffFile when libtiff refuses the stream.
TiffFile TiffClientOpenStream(std::unique_ptr<TiffClient> client, const char* name, const char* mode);
// Opens a TIFF over a caller's stream, which stays the caller's.
TiffFile OpenTiffStream(ImageStream* stream, const char* mode);
// Opens the file at the path for reading (mode "r"). There is no opener for writing a path:
// writers go through the atomic writer (platform/AtomicFile.h) and open the TIFF over its
// stream.
TiffFile OpenTiffPath(const char* path, const char* mode);
// There is no opener for an operating-system file handle: a caller holding a descriptor
// makes a FILE of it (fdopen) and opens the TIFF over an ImageStream on that.

// The most one allocation of libtiff, or one band of the RGBA reader, may take: what the
// decode's limit (DecodeMemory.h) allows, which a batch run sets to what it admitted the file
// with, however much that is; without a limit, what one picture may hold.
std::int64_t TiffAllocationLimit();

// libtiff's process-wide message handlers do nothing; installed once, before the first open.
void InstallSilentTiffHandlers();

// The first row of the band the RGBA reader last finished, and the request that stops it
// after the current band. Process-wide: any thread may read or set them.
int TiffRowProgress();
void RequestTiffCancel(int flag);

// Reads the current page as RGBA in bands of whole strips (or tiles), in the file's stored
// order, without applying its orientation: the caller turns the picture itself, quarter
// turns included, which libtiff's own reader leaves out. After every band the row progress
// becomes the band's first row, and a cancel request ends the read as a success.
class RgbaBandReader {
public:
    // For each band: the first stored row, the row count and the pixels, packed as
    // TIFFReadRGBAImage packs them (R in bits 0-7 ... A in bits 24-31), top row first.
    using Sink = std::function<void(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint32_t* pixels)>;

    explicit RgbaBandReader(TIFF* tiff);
    ~RgbaBandReader();
    RgbaBandReader(const RgbaBandReader&) = delete;
    RgbaBandReader& operator=(const RgbaBandReader&) = delete;

    // Whether libtiff can convert the page to RGBA.
    bool IsReady() const { return ready_; }
    // The page has an alpha sample. Its colours come as stored, not multiplied by it.
    bool HasAlpha() const;
    // False when the page's size is out of range or a band cannot be decoded.
    bool Read(const Sink& sink);

private:
    TIFFRGBAImage image_{};
    TIFF* tiff_;
    bool ready_ = false;
};

}  // namespace kelvara
