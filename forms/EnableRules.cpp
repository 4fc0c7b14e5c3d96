/*
 * Works out the enabled and read-only state of each settings control from a FormFacts, and probes
 * folders on disk to fill in the facts' folder states. DecideControlStates first applies the rules
 * both windows share (the settings, then the folder buttons), then the rules of the window's kind,
 * so the kind-specific step can read or overwrite what came before.
 */
#include "forms/EnableRules.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "forms/ControlIds.h"
#include "platform/Path.h"

namespace kelvara {
namespace {

using namespace form_ids;

// An empty folder counts as existing; Unset and Missing do not.
bool Exists(FolderState state) { return state == FolderState::Empty || state == FolderState::HasEntries; }

bool AnyRun(const FormFacts& facts) { return facts.running || facts.anotherRunning; }

void SetAll(std::map<int, bool>& states, std::initializer_list<int> ids, bool value) {
    for (const int id : ids) states[id] = value;
}

void DecideSettings(const FormFacts& facts, ControlStates& states) {
    SetAll(states.enabled,
           {kBrowseInput, kAutoset, kResizePercent, kResizeHeight, kResizeShorter, kUseWatermark, kFast, kThumbType,
            kEffect, kHelp, kAbout},
           true);
    SetAll(states.enabled, {kBrowseOutput, kBrowseThumbs}, !facts.autoset);
    states.enabled[kWatermark] = facts.useWatermark;
    states.readOnly[kInput] = false;
    SetAll(states.readOnly, {kOutput, kThumbs}, facts.autoset);
    // Only one of the three size edits stays editable: with action Height, kPercent and
    // kShorterSide become read-only.
    states.readOnly[kPercent] = facts.action != ResizeAction::Percent;
    states.readOnly[kHeight] = facts.action != ResizeAction::Height;
    states.readOnly[kShorterSide] = facts.action != ResizeAction::ShorterSide;
    SetAll(states.readOnly, {kQuality, kThumbSize}, false);
}

// The same in both windows: a folder's "view" and "folder" need that folder, and the windows
// that work on the output (Rotate, Generate/Package, Upload) need the output folder; none of
// them while the run goes on.
void DecideFolderButtons(const FormFacts& facts, ControlStates& states) {
    SetAll(states.enabled, {kViewInput, kExploreInput}, Exists(facts.input));
    SetAll(states.enabled, {kViewOutput, kExploreOutput}, Exists(facts.output));
    SetAll(states.enabled, {kViewThumbs, kExploreThumbs}, Exists(facts.thumbs));
    SetAll(states.enabled, {kRotate, kPackages}, !AnyRun(facts) && Exists(facts.output));
}

void DecideExplorerForm(const FormFacts& facts, ControlStates& states) {
    states.enabled[kTestSample] = !AnyRun(facts);
    // Another interface's run leaves the toggle and Close enabled; only this window's own run
    // disables them.
    SetAll(states.enabled, {kToggle, kClose}, !facts.running);
    // Copies the Rotate decision, so it must run after DecideFolderButtons: Upload needs the
    // output folder and no run.
    states.enabled[kUpload] = states.enabled[kRotate];
    states.enabled[kResize] = true;
    states.showStop = AnyRun(facts);
}

void DecideDialogWindow(const FormFacts& facts, ControlStates& states) {
    SetAll(states.enabled, {kResize, kTestSample}, !AnyRun(facts));
    states.enabled[kClose] = !facts.running;
    states.enabled[kToggle] = true;
}

}  // namespace

FolderState ProbeFolder(const std::string& path) {
    if (path.empty()) return FolderState::Unset;
    // The tree's "My Computer" text names no real folder, so it is Missing before any disk access.
    if (path == kMyComputerText) return FolderState::Missing;
    // The path's own bytes: a folder named in another encoding than UTF-8 is still a folder.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return FolderState::Missing;
    DIR* folder = ::opendir(path.c_str());
    // A folder that exists but cannot be opened is reported Empty, which still counts as existing.
    if (folder == nullptr) return FolderState::Empty;
    FolderState state = FolderState::Empty;
    // Stops at the first entry other than "." and ".."; there is no need to read every entry.
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            state = FolderState::HasEntries;
            break;
        }
    }
    ::closedir(folder);
    return state;
}

ControlStates DecideControlStates(const FormFacts& facts) {
    ControlStates states;
    DecideSettings(facts, states);
    DecideFolderButtons(facts, states);
    if (facts.kind == InterfaceKind::ExplorerForm) {
        DecideExplorerForm(facts, states);
    } else {
        DecideDialogWindow(facts, states);
    }
    return states;
}

}  // namespace kelvara
