// turn IN OUT left|right: the rotate dialog's quarter turn of a JPEG file, with IN left as it
// is and the turned file written to OUT the way the program replaces a photo (a temporary file
// renamed over OUT once complete). Prints how it turned: "lossless" (the stored blocks moved),
// "re-encoded" (decoded and encoded again with the file's own coding) or "damaged" (re-encoded
// as far as the file could be read).
#include <cstdio>
#include <optional>
#include <vector>

#include "imaging/FormatDispatch.h"
#include "imaging/JpegTransform.h"
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {
namespace {

std::optional<QuarterTurn> DirectionOf(const std::string& text) {
    if (text == "left") return QuarterTurn::Left;
    if (text == "right") return QuarterTurn::Right;
    return std::nullopt;
}

const char* OutcomeWord(const TurnedJpeg& turned) {
    if (turned.status == JpegTurnStatus::Lossless) return "lossless";
    return turned.damaged ? "damaged" : "re-encoded";
}

std::string FailureText(JpegTurnStatus status, const std::string& input) {
    switch (status) {
        case JpegTurnStatus::NotTurned: return "not enough memory to turn \"" + input + "\"";
        case JpegTurnStatus::NotEncoded: return "the turned picture of \"" + input + "\" could not be encoded";
        default: return "\"" + input + "\" could not be read as a JPEG file";
    }
}

}  // namespace

int RunTurn(const Arguments& arguments) {
    if (arguments.size() != 3) return kExitUsage;
    const std::string& input = arguments[0];
    const std::string& output = arguments[1];
    const std::optional<QuarterTurn> turn = DirectionOf(arguments[2]);
    if (!turn) return kExitUsage;
    const std::optional<std::vector<std::uint8_t>> bytes = ReadImageFileBytes(input.c_str(), kMaxImageBytes);
    const TurnedJpeg turned = bytes ? TurnJpeg(bytes->data(), bytes->size(), *turn) : TurnedJpeg{};
    if (!Succeeded(turned.status)) {
        ReportError(FailureText(turned.status, input));
        return kExitFailure;
    }
    std::string reason;
    if (!ReplaceFileWithBytes(output.c_str(), turned.bytes.data(), turned.bytes.size(), &reason)) {
        ReportError("\"" + output + "\" could not be written: " + reason);
        return kExitFailure;
    }
    std::printf("%s\n", OutcomeWord(turned));
    return kExitSuccess;
}

}  // namespace kelvara::devtool
