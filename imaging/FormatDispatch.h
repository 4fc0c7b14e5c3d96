// How the loading and saving of RasterImage drives one codec. A codec is a class
// `XxxCodec : public RasterImage` whose default constructor is RasterImage(ImageFormat::Xxx),
// with bool DecodeStream(ImageStream*) that builds the picture in the codec object itself and
// bool EncodeStream(ImageStream*) that writes the image the codec aliases; on failure either
// leaves its reason in its own error text. The multi-image writers (GIF, TIFF) also have
// bool EncodeFrames(ImageStream*, RasterImage**, int).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"

namespace kelvara {

using DecodeFunction = bool (*)(RasterImage& image, ImageStream* stream);
using EncodeFunction = bool (*)(RasterImage& image, ImageStream* stream);
using EncodeFramesFunction = bool (*)(RasterImage& image, ImageStream* stream, RasterImage** frames,
                                      int count);

inline constexpr const char* kUnsupportedFormatText = "Unsupported operation for this format";

// Success: the image takes the codec's storage and whole attribute block over. Failure: only
// the codec's error text reaches the image; its pixels and attributes stay as they were.
bool AdoptDecoded(RasterImage& image, RasterImage& codec, bool decoded);
// Failure: the codec's error text reaches the image. Returns `encoded`.
bool ReportEncoded(RasterImage& image, const RasterImage& codec, bool encoded);

// Codec objects live for one call only; the GIF codec, with its LZW tables, is large.
template <typename Codec>
bool DecodeWith(RasterImage& image, ImageStream* stream) {
    Codec codec;
    return AdoptDecoded(image, codec, codec.DecodeStream(stream));
}

// For the multi-image formats (ICO, GIF, TIFF): the caller picks the frame or page by setting
// its frame index before loading.
template <typename Codec>
bool DecodeFrameWith(RasterImage& image, ImageStream* stream) {
    Codec codec;
    codec.SetFrameIndex(image.FrameIndex());
    return AdoptDecoded(image, codec, codec.DecodeStream(stream));
}

// The codec borrows the image's storage and attributes (quality, saved path, ...); as an
// alias it frees nothing when it goes.
template <typename Codec>
bool EncodeWith(RasterImage& image, ImageStream* stream) {
    Codec codec;
    codec.AliasOf(&image);
    return ReportEncoded(image, codec, codec.EncodeStream(stream));
}

template <typename Codec>
bool EncodeFramesWith(RasterImage& image, ImageStream* stream, RasterImage** frames, int count) {
    Codec codec;
    codec.AliasOf(&image);
    return ReportEncoded(image, codec, codec.EncodeFrames(stream, frames, count));
}

// The function that decodes, encodes or writes several frames of a format; null where no
// codec does.
DecodeFunction DecoderFor(ImageFormat format);
EncodeFunction EncoderFor(ImageFormat format);
EncodeFramesFunction FramesEncoderFor(ImageFormat format);

// Saving without risking the old file: encodes into a temporary file in the target's folder
// and renames it over the target only when everything was written. The old file stays as it
// was on any failure. An existing target must be a writable regular file (through a symbolic
// link, the file it names is replaced and the link kept); it keeps its permission bits, and a
// new file gets those of any new file (0666 less the umask). False when the file cannot be
// made or written, with the system's reason ("No space left on device") as the image's error
// text; an encoder that refuses the picture leaves its own text.
bool ReplaceFileWith(RasterImage& image, const char* path, EncodeFunction encode);
// The same replacement for bytes already encoded (a JPEG turned without decoding it); the
// reason of a failure in `reason` when given.
bool ReplaceFileWithBytes(const char* path, const std::uint8_t* data, std::size_t size, std::string* reason = nullptr);

// The whole of a regular file (or a link to one), as LoadFile would open it; nothing when it
// cannot be read or holds more than maxBytes.
std::optional<std::vector<std::uint8_t>> ReadImageFileBytes(const char* path, std::int64_t maxBytes);

}  // namespace kelvara
