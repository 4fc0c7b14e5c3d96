// Watermark composition: stamps the text or image watermark of a WatermarkSettings onto a
// copy of a photo, at one of nine positions and with an opacity. The batch run stamps every
// output with it; the watermark dialog's preview uses it too.
#pragma once

#include <ctime>
#include <string_view>

#include "engine/JobRecord.h"
#include "engine/PhotoRecord.h"
#include "platform/WinTypes.h"

namespace kelvara {

class Font;

// Where a markWidth x markHeight watermark goes on a photoWidth x photoHeight photo, as the
// rectangle (x, y, x + markWidth, y + markHeight) in pixel coordinates with rows counted from
// the bottom. horizontal: 1 centre, 2 right, anything else left; vertical: 0 top, 1 centre,
// anything else bottom. Centring halves both sizes first, each truncated toward zero. The
// rectangle may reach beyond the photo; that part is simply not drawn.
RECT WatermarkRect(int horizontal, int vertical, int photoWidth, int photoHeight, int markWidth, int markHeight);

// The extent of the text in the font: the widest line by all lines, lines broken only at the
// text's own line breaks, '&' taken as a mnemonic prefix.
SIZE MeasureWatermarkText(std::string_view text, const Font& font);

// target becomes a copy of source (see PhotoRecord::CopyFrom) with the watermark stamped on
// its photo and its planes rebuilt. A text watermark has its tags expanded with localTime and
// with "<fn>" from source's path; settings without a font draw in the default one. The
// opacity is taken within 0..100. Any kind but Text and Image leaves the plain copy.
void ApplyWatermark(const PhotoRecord& source, PhotoRecord& target, const WatermarkSettings& settings,
                    const std::tm& localTime);
// As above at the current local time.
void ApplyWatermark(const PhotoRecord& source, PhotoRecord& target, const WatermarkSettings& settings);

// Stamps the watermark onto the record's own photo, as ApplyWatermark stamps its copy ("<fn>"
// from the record's path), and rebuilds the planes or leaves them as they were. A batch
// output is stamped this way: no copy of the picture and no planes besides it.
void StampWatermark(PhotoRecord& record, const WatermarkSettings& settings, const std::tm& localTime,
                    PlaneUpdate planes);

}  // namespace kelvara
