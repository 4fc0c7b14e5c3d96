// The format a picture's bytes say they are, whatever the file is called. Loading and saving
// pick their codec by the name (FormatDispatch.h); this is for the places that must decide by
// content: a photo package reads a PNG named ".jpg" as the PNG it is, and a file whose first
// bytes are no picture at all is told apart from a picture the decoder could not finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/RasterImage.h"

namespace kelvara {

// Bytes enough for every signature below.
inline constexpr std::size_t kFormatSignatureBytes = 8;

// The format whose signature the bytes start with: JPEG, PNG, GIF, BMP, TIFF (either byte
// order), ICO or PCX. TGA has no signature and is never answered. Nothing for anything else,
// fewer bytes than the signature included.
std::optional<ImageFormat> ImageFormatFromSignature(const std::uint8_t* data, std::size_t size);

// The same for the first bytes of a file; nothing when it cannot be read.
std::optional<ImageFormat> ImageFormatOfFile(const std::string& path);

}  // namespace kelvara
