// The one rule for what leaves the output folder as a published picture: whether a website or
// a player package (a screen saver, a slide show) takes a listed file, and if not, why.
//
// The file's bytes decide, never its name: a PNG named ".jpg" is a PNG, a JPEG named ".png"
// is a JPEG, and a file is left out only when no picture can be read from it (an empty file,
// bytes of no picture format, a header its decoder does not read: a text beginning "BM", a PNG
// of 0 x 0, a picture cut short before its pixels begin). Only the headers are read, through
// the decoders' own header step (imaging/ImageHeader.h), so the check is cheap enough for
// every file of a website; a player
// package decodes what passes and leaves out what its decoder then refuses. A website also
// leaves out what would make a broken link once uploaded: a name the FTP upload cannot send
// (FtpClient.h, IsSendableFtpName) and a picture web browsers do not show (TIFF, ICO, PCX).
//
// A picture cut short after its headers passes: a browser shows what arrived, and a player
// package takes it as damaged when its decoder reads it in part.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"

namespace kelvara {

enum class PublishedUse { Package, Website };

struct PublishedFileCheck {
    bool taken = false;
    ImageFormat format = ImageFormat::Jpeg;  // what the bytes are, when taken
    std::string reason;                      // why not, when not taken
};

PublishedFileCheck CheckPublishedFile(const std::string& path, PublishedUse use);

// Why a website leaves out a file whose name the FTP upload cannot send.
inline constexpr char kUnsendableNameRefusal[] =
    "its name holds a control character (such as a tab or a line break), which the FTP upload cannot send";

// A listed file that was not published, and why.
struct LeftOutPhoto {
    std::string path;
    std::string reason;
    bool tooLargeToShow = false;  // a package's player would not show it, though it decodes
};

// The files as lines of a message, "<file name>: <reason>", the first `shown` of them, then
// "and N more". Control characters of a name (a line break) show as escapes
// (EscapeControlCharacters, platform/Text.h), so one name reads as one line.
std::string FileReasonLines(const std::vector<LeftOutPhoto>& files, std::size_t shown);

}  // namespace kelvara
