// A progressive JPEG at 1/8 of its size from the DC coefficients alone, for thumbnails.
//
// At 1/8 each 8 x 8 block becomes one pixel, which is its DC coefficient. A progressive file
// sends the DC of every block in its first scans, so this reader decodes those, skips the
// others without Huffman decoding them, and stops as soon as it has what it needs. libjpeg, by
// contrast, keeps every coefficient of the whole picture in memory for a progressive file
// (about 48 MB for 16 megapixels) and decodes every scan whatever the output scale.
//
// Where chroma is subsampled in both directions (4:2:0), libjpeg gives each chroma block 2 x 2
// samples at 1/8, the means of its four quarters, which carry the block's odd frequencies as
// well. For those components the reader also decodes the AC scans (first and refinement
// passes), keeping per block only three weighted sums and the marks the refinements need, not
// the coefficients; the luma's AC scans stay skipped. The result is libjpeg's 1/8 picture to a
// level or two of rounding; grey pictures and other samplings come out exactly as libjpeg's.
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
