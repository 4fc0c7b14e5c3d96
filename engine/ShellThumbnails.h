// Thumbnails of image files, made by the program itself because no desktop is sure to
// provide them: the file is found in its folder, decoded with the image library (JPEG at a
// reduced scale when that is enough) and fitted into the asked size.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/RasterImage.h"
#include "platform/WinTypes.h"
#include "platform/qt/Drawing.h"

namespace kelvara {

// The thumbnail of the file fileName in folder: the picture fitted inside size (aspect kept,
// never enlarged) as a 32-bit bitmap, whatever colourDepth asks. The exact name is tried
// first; only when it names no file is the folder listed once for a name equal ignoring
// case. Hidden (dot) files, names that are not plain file names, files that are not images
// and files that do not decode give a null bitmap.
BitmapHandle FindShellThumbnail(const std::string& folder, const std::string& fileName, const SIZE& size,
                                std::uint32_t colourDepth);

// The thumbnail of one image file at a known path, as FindShellThumbnail makes it.
BitmapHandle ExtractShellThumbnail(const std::string& path, const SIZE& size, std::uint32_t colourDepth);
// The same for a file read as `format` whatever its name says, hidden or not: the batch run
// makes its thumbnails from the outputs it has just written.
BitmapHandle MakeFileThumbnail(const std::string& path, ImageFormat format, const SIZE& size);

// Writes the bitmap as a .bmp file; a null bitmap writes nothing. False when nothing was
// written, with why in `why` when given (the writer's reason, "No space left on device").
// The file is written beside the path and renamed to it when complete, so no reader (and no
// run that is killed) ever sees half a thumbnail. The caller keeps the bitmap.
bool SaveShellThumbnail(const BitmapHandle& bitmap, const std::string& path, std::string* why = nullptr);

}  // namespace kelvara
