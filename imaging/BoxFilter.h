// The two routines of the box filter (area average) of 24-bit images, for the resampler and
// for the tests that hold them to the same bytes.
#pragma once

#include "imaging/RasterImage.h"

namespace kelvara::detail {

// Any reduction in both directions (scales above 1): fixed-point weights in thousandths of a
// source pixel. Fills every row of `result`.
void BoxFilterGeneral(const RasterImage& source, RasterImage& result, float xScale, float yScale);

// Reductions by whole factors in both directions, where every output is the truncated mean of
// its block; gives the bytes of the general routine. False, touching nothing, where the sizes
// are not such a reduction.
bool BoxFilterWholeFactors(const RasterImage& source, RasterImage& result);

}  // namespace kelvara::detail
