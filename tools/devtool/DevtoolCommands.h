// The developer tool's subcommands. Each lives in its own file and is listed once in
// main.cpp's command table; a new subcommand adds a file and a table row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "imaging/RasterImage.h"

namespace kelvara::devtool {

// Exit codes shared by every subcommand.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage;  // the arguments after the command name
    int (*run)(const Arguments& arguments);
};

// The format a path's final extension names (.bmp .gif .jpg .jpeg .png .ico .tif .tiff .tga
// .pcx, in any case); nothing for other extensions.
std::optional<ImageFormat> FormatFromPath(const std::string& path);

// Loads `path` in the format its extension names. On failure the reason is on standard
// error and the result is the exit code to end with (usage or failure); else kExitSuccess.
int LoadImageFile(const std::string& path, RasterImage& image);

// Prints "kelvara-devtool: <message>" on standard error, on one line: control characters
// escaped (EscapeControlCharacters, platform/Text.h).
void ReportError(const std::string& message);

int RunConvert(const Arguments& arguments);
int RunInfo(const Arguments& arguments);
int RunBatch(const Arguments& arguments);
int RunScreenshot(const Arguments& arguments);
int RunIcon(const Arguments& arguments);
int RunUpload(const Arguments& arguments);
int RunWebsite(const Arguments& arguments);
int RunZip(const Arguments& arguments);
int RunPackage(const Arguments& arguments);
int RunTurn(const Arguments& arguments);

}  // namespace kelvara::devtool
