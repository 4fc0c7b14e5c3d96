// info IN: one line with the width, height, bits per pixel and frame count of IN.
#include <cstdio>

#include "platform/Text.h"
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {

int RunInfo(const Arguments& arguments) {
    if (arguments.size() != 1) return kExitUsage;
    RasterImage image;
    if (const int loaded = LoadImageFile(arguments[0], image); loaded != kExitSuccess) return loaded;
    const std::string line = Format("width %d height %d bpp %d frames %d\n", image.Width(), image.Height(),
                                    int{image.BitsPerPixel()}, image.FrameCount());
    std::fputs(line.c_str(), stdout);
    return kExitSuccess;
}

}  // namespace kelvara::devtool
