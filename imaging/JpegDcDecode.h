// A progressive JPEG at 1/8 of its size from the DC coefficients alone, for thumbnails.
//
// At 1/8 each 8 x 8 block becomes one pixel, which is its DC coefficient. A progressive file
// sends the DC of every block in its first scans, so this reader decodes those, skips the
// others without Huffman decoding them, and stops as soon as the DC is complete. libjpeg, by
// contrast, keeps every coefficient of the whole picture in memory for a progressive file
// (about 48 MB for 16 megapixels) and decodes every scan whatever the output scale.
//
// Grey pictures and colour pictures with no chroma subsampling come out exactly as libjpeg
// decodes them at 1/8. With subsampled chroma, libjpeg also uses a few low chroma frequencies;
// here each chroma block gives one flat value. On photos that differs by about a level on
// average, more only along sharp colour edges, finer than a thumbnail shows.
#pragma once

#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;

// Decodes the stream from its current position into `target` (8-bit grey with a grey ramp, or
// 24-bit) and returns true. Returns false, leaving `target` as it was, for anything else: a
// sequential or arithmetic-coded file, CMYK or RGB-stored colour, 12-bit samples, damage before
// the DC is complete, a picture too large, or a cancel request set in `target`'s attributes.
// The caller then decodes the file in full; this reader never decides that a file is bad.
bool DecodeProgressiveJpegDc(ImageStream* stream, RasterImage& target);

}  // namespace kelvara
