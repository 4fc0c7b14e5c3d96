// convert IN OUT: loads IN in the format its extension names and saves it as OUT's.
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {

int RunConvert(const Arguments& arguments) {
    if (arguments.size() != 2) return kExitUsage;
    const std::string& output = arguments[1];
    const std::optional<ImageFormat> outputFormat = FormatFromPath(output);
    if (!outputFormat) {
        ReportError("unknown image extension in \"" + output + "\"");
        return kExitUsage;
    }
    RasterImage image;
    if (const int loaded = LoadImageFile(arguments[0], image); loaded != kExitSuccess) return loaded;
    if (!image.SaveFile(output.c_str(), *outputFormat)) {
        ReportError(*image.ErrorText() != '\0' ? image.ErrorText() : "cannot write \"" + output + "\"");
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace kelvara::devtool
