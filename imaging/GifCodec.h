// GIF files with an LZW coder of our own. Reading delivers the frame chosen by the frame
// index as a 1, 4 or 8-bit paletted image with its transparent index and delay, and counts
// the frames; writing produces a single frame, or through EncodeFrames an animation.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/ImageHeader.h"
#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;

class GifCodec : public RasterImage {
public:
    static constexpr int kCommentLength = 255;

    GifCodec() : RasterImage(ImageFormat::Gif) {}

    // Decodes the frame FrameIndex() into this object and sets the frame count. False for a
    // stream that is not a GIF, a frame index out of range, or a frame that cannot be had.
    bool DecodeStream(ImageStream* stream);
    // Writes the image this object aliases as a one-frame file.
    bool EncodeStream(ImageStream* stream);
    // Writes the images as an animation: screen and colour table of the first, this codec's
    // repeat count, disposal method and comment.
    bool EncodeFrames(ImageStream* stream, RasterImage** images, int count);
    // The decoder's header step alone: its walk from the screen to the first image (passing
    // over extensions and stray bytes as the decode does) and that image's descriptor, whose
    // size the decoder makes, at the depth its colour table needs.
    // `endsBeforeData`: as ReadImageHeader says (imaging/ImageHeader.h).
    static std::optional<ImageHeader> ReadHeader(ImageStream* stream, bool* endsBeforeData = nullptr);
    // Counts the images from the stream's position (just after the screen descriptor and its
    // colour table) to the trailer, and puts the stream back where it was.
    int CountFrames(ImageStream* stream);

    void SetRepeatCount(int count) { repeatCount_ = static_cast<std::uint16_t>(count); }
    int RepeatCount() const { return repeatCount_; }
    void SetDisposalMode(int mode) { disposalMode_ = mode; }
    int DisposalMode() const { return disposalMode_; }
    // Copies at most 255 characters in; a null text does nothing.
    void SetCommentText(const char* text);
    // Copies the comment, at most 255 characters and a terminator, into a buffer of at least
    // 256 bytes; a null buffer does nothing.
    void CommentText(char* destination) const;

private:
    char comment_[kCommentLength + 1] = {};
    std::uint16_t repeatCount_ = 0;
    int disposalMode_ = 0;
};

}  // namespace kelvara
