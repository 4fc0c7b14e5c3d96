// Generated photographs for the screenshot scenes: landscapes drawn in code, so the scenes
// need no files of anybody's.
#pragma once

#include <QImage>

#include <string>

namespace kelvara::devtool {

// A landscape of width x height; variant picks the sky, the hills and the light.
QImage GeneratedPhoto(int width, int height, int variant);

// Writes it as a JPEG through the image library; false when that fails.
bool WriteGeneratedPhoto(const std::string& path, int width, int height, int variant);

}  // namespace kelvara::devtool
