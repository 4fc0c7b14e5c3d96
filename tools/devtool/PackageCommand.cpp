// package --kind zip|screensaver|slideshow --output DIR [--date MM-DD-YYYY]: builds the photo
// package of DIR through the dialog's own call and prints the files it created. Files left
// out of a player package (no picture could be read, or the player would not show them),
// damaged ones that went in and files the archive stored without a picture in them are named
// on standard error; one left out makes the exit status 1.
#include <cstdio>

#include "platform/Text.h"
#include "platform/ui/Resources.h"
#include "publishing/PackagePlayer.h"
#include "publishing/PhotoPackage.h"
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {

int RunPackage(const Arguments& arguments) {
    PackageRequest request;
    bool kindGiven = false;
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        const std::string& value = arguments[i + 1];
        if (option == "--kind") {
            kindGiven = true;
            if (value == "zip") request.kind = PackageKind::Zip;
            else if (value == "screensaver") request.kind = PackageKind::ScreenSaver;
            else if (value == "slideshow") request.kind = PackageKind::SlideShow;
            else return kExitUsage;
        } else if (option == "--output") {
            request.outputFolder = value;
        } else if (option == "--date") {
            request.date = value;
        } else {
            return kExitUsage;
        }
    }
    if (arguments.size() % 2 != 0 || !kindGiven || request.outputFolder.empty()) return kExitUsage;

    RegisterPackagePlayer();
    request.program = [](const ResourceId& type, const ResourceId& name) { return LoadResourceData(type, name); };
    const PackageOutcome outcome = BuildPackage(request);
    if (!outcome.ok) {
        ReportError(outcome.error);
        return kExitFailure;
    }
    for (const std::string& path : outcome.created) std::printf("%s\n", EscapeControlCharacters(path).c_str());
    for (const LeftOutPhoto& photo : outcome.leftOut) ReportError("left out " + photo.path + ": " + photo.reason);
    for (const std::string& path : outcome.damaged) ReportError("damaged " + path);
    for (const LeftOutPhoto& file : outcome.storedWithoutPicture) ReportError("no picture " + file.path + ": " + file.reason);
    return outcome.leftOut.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace kelvara::devtool
