// What the thumbnail browser asks of the settings form, as plain functions the application
// fills once both exist, so the browser needs none of the form's code. An empty function
// does nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/Text.h"

namespace kelvara {

struct BrowserFormHooks {
    // "Resize Selected": the selected files in list order (possibly none).
    std::function<void(const StringList& files)> resizeSelected;
    // "Resize All": the whole folder.
    std::function<void()> resizeFolder;
    // A double-clicked photo, shown in the form's results window.
    std::function<void(const std::string& path)> showUrl;
};

}  // namespace kelvara
