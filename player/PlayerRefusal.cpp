/*
 * Builds the reasons the player gives for showing nothing, and decides where they go.
 * DetectPlayerSurroundings reads standard error and DISPLAY from the process. RefusalShownInWindow
 * combines those surroundings with the request to decide whether a window joins the standard error
 * line. Each refusal builder returns that line together with a critical message box that has only
 * an OK button. The box is captioned with the package's kind, or with the fixed "Photo Package"
 * caption when the kind cannot be known.
 */
#include "player/PlayerRefusal.h"

#include <unistd.h>

#include <cstdlib>

namespace kelvara {

namespace {

// An empty DISPLAY counts the same as an unset one, so "DISPLAY=" gives no window.
bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

const char* PackageKind(PlayerMode mode) { return mode == PlayerMode::SlideShow ? "slide show" : "screen saver"; }

// A package whose resources cannot be read has no known kind.
constexpr const char* kUnknownPackageCaption = "Photo Package";

// "cannot show any of its 3 photos", "cannot show its one photo"
std::string CannotShowPhotos(int count) {
    // Traced: a count of 3 gives "cannot show any of its 3 photos", and a count of 1 gives the
    // singular form.
    return count == 1 ? "cannot show its one photo" : "cannot show any of its " + std::to_string(count) + " photos";
}

PlayerMessage RefusalWindow(const char* caption, const std::string& text, const std::string& details) {
    return {PlayerIcon::Critical, text, kOkButton, details, caption};
}

}  // namespace

PlayerSurroundings DetectPlayerSurroundings() {
    PlayerSurroundings surroundings;
    // isatty gives 1 only for a terminal; a pipe, a file or a closed descriptor gives 0.
    surroundings.errorsOnTerminal = ::isatty(STDERR_FILENO) == 1;
    surroundings.windowsSeen = DisplayShowsWindows(std::getenv("DISPLAY"));
    return surroundings;
}

bool DisplayShowsWindows(const char* display) { return IsSet(display); }

bool RefusalShownInWindow(PlayerRequest request, const PlayerSurroundings& surroundings) {
    // Every other request is answered on standard error alone, whatever the surroundings.
    const bool startedFromDesktop = request == PlayerRequest::None || request == PlayerRequest::ScreenSaver ||
                                    request == PlayerRequest::Configure;
    return startedFromDesktop && !surroundings.errorsOnTerminal && surroundings.windowsSeen;
}

PlayerRefusal UnreadablePackageRefusal(const std::string& detail) {
    const std::string text = "This photo package cannot be shown: its photos cannot be read.\n\n" + detail;
    return {"cannot read its photos: " + detail, RefusalWindow(kUnknownPackageCaption, text, {})};
}

PlayerRefusal NoPhotoShownRefusal(PlayerMode mode, const PhotoSequence& photos) {
    // The headline serves twice: as the whole standard error line and as the window's sentence.
    const std::string headline = CannotShowPhotos(photos.Count());
    std::string text = std::string("This ") + PackageKind(mode) + " " + headline + ".";
    std::string details;
    for (const UnshownPhoto& photo : photos.NamedLeftOut()) {
        if (!details.empty()) details += '\n';
        // Indexes count from zero, so index 0 is shown as "Photo 1".
        details += "Photo " + std::to_string(photo.index + 1) + ": " + photo.reason;
    }
    // These are the photos left out beyond those named. For example, 12 left out with 5 named
    // appends "and 7 more".
    const int unnamed = photos.LeftOutCount() - static_cast<int>(photos.NamedLeftOut().size());
    if (unnamed > 0) details += "\nand " + std::to_string(unnamed) + " more";
    // Only the first named photo's line goes into the text. With a single line, find returns npos
    // and substr keeps all of it.
    if (!photos.NamedLeftOut().empty()) text += "\n\n" + details.substr(0, details.find('\n'));
    // With at most one photo left out, the text already says everything, so the box gets no
    // details and no pointer to them.
    if (photos.LeftOutCount() < 2) details.clear();
    if (!details.empty()) text += "\n\nThe details name the photos left out and why.";
    return {headline, RefusalWindow(PackageCaption(mode), text, details)};
}

}  // namespace kelvara
