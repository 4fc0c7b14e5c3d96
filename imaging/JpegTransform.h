// Quarter turns of JPEG files that keep what was stored.
//
// A turn moves the stored DCT blocks (TurboJPEG's lossless transform) when every edge that
// the turn brings to the top or the left is made of whole MCUs; nothing is decoded, a
// progressive file stays progressive, and four turns of a baseline file give the original
// bytes back. Otherwise the picture is decoded, turned and encoded again with the original's
// coding: its number of components (grey stays grey), each component's sampling factors
// (swapped with the axes, as the lossless transform swaps them), each component's own
// quantisation table (never coarser than the original's, entry by entry) and its progressive
// mode; the original's APPn and COM markers (EXIF, ICC profile, comments) are copied as the
// lossless path copies them. A CMYK file comes back as YCbCr with the coding of its first
// three components. An EXIF orientation tag is kept as it was: it describes how the camera
// held the photo, and the program never read it to show the photo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara {

// Left: counter-clockwise; Right: clockwise (on screen).
enum class QuarterTurn { Left, Right };

enum class JpegTurnStatus {
    Lossless,     // the stored blocks were moved
    Reencoded,    // decoded, turned and encoded again with the original's coding
    Unreadable,   // the file cannot be read, or holds no JPEG libjpeg decodes
    NotTurned,    // the turn itself failed (memory)
    NotEncoded,   // the turned picture could not be encoded
    NotWritten,   // the turned file could not replace the original
};

struct TurnedJpeg {
    JpegTurnStatus status = JpegTurnStatus::Unreadable;
    std::vector<std::uint8_t> bytes;  // the turned file when status is Lossless or Reencoded
    // The file was cut short or corrupt: it was decoded as far as it could be read (what was
    // missing filled in, as any decoder shows it) and encoded again.
    bool damaged = false;
};

inline bool Succeeded(JpegTurnStatus status) {
    return status == JpegTurnStatus::Lossless || status == JpegTurnStatus::Reencoded;
}

// Turns a JPEG held in memory.
TurnedJpeg TurnJpeg(const std::uint8_t* data, std::size_t size, QuarterTurn turn);

struct JpegFileTurn {
    JpegTurnStatus status = JpegTurnStatus::Unreadable;
    bool damaged = false;  // as in TurnedJpeg
    std::string reason;    // NotWritten: why the file could not be written
};

// Turns a JPEG file in place: the result goes to a temporary file in the same folder that is
// renamed over the original only when it is complete; on any failure the file stays as it was.
JpegFileTurn TurnJpegFile(const char* path, QuarterTurn turn);

}  // namespace kelvara
