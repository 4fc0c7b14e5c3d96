// The package builder's own JPEG work: a photo stored in several scans (progressive, or its
// components sent one at a time) is one the player must decode from a buffer of all its
// coefficients, which it refuses above a bound (PlayerPhotoRule.h). Such a photo goes into a
// package rewritten in one scan of all its components, from its coefficients as they are, so
// it shows exactly the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara {

// The most the builder holds for the coefficients of one photo while rewriting it: a photo of
// the player's 100 megapixels takes 600 MB in three full-size components, 800 MB in four.
inline constexpr std::int64_t kMaxRewrittenCoefficientBytes = std::int64_t{1} << 30;

// Rewrites the JPEG file `jpeg` as a sequential JPEG of one interleaved scan, Huffman tables
// made for the picture, with every marker it carries (EXIF, ICC profile, comments) copied.
// The coefficients are kept as they are: the result decodes to the same pixels. False with
// `error` set when the bytes do not decode, when the coefficients would take more than
// `maxCoefficientBytes`, and when the picture cannot be sent in one scan (more than four
// components, or more blocks in a unit of them than a scan may hold).
bool RewriteAsSingleScanJpeg(std::string_view jpeg, std::string& singleScan, std::string& error,
                             std::int64_t maxCoefficientBytes = kMaxRewrittenCoefficientBytes);

}  // namespace kelvara
