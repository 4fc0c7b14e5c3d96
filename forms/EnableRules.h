// Which controls of a settings window are enabled or read-only, decided in one plain function
// from what the window shows (its check boxes, its resize choice, the state of its three
// folders) and whether a run goes on, its own or the other interface's. The windows apply the
// answer after every change of those, and when a run of either window starts or ends.
#pragma once

#include <map>
#include <string>

#include "engine/JobRecord.h"

namespace kelvara {

enum class InterfaceKind { ExplorerForm, DialogWindow };

// What a folder field names: nothing, a folder that does not exist, an empty folder, or one
// that holds at least one entry.
enum class FolderState { Unset, Missing, Empty, HasEntries };

// The state of the folder a field names. A text that names no folder ("|", the tree's "My
// Computer" node, or a file) is Missing.
FolderState ProbeFolder(const std::string& path);

struct FormFacts {
    InterfaceKind kind = InterfaceKind::ExplorerForm;
    bool autoset = true;
    ResizeAction action = ResizeAction::Percent;
    bool useWatermark = false;
    FolderState input = FolderState::Unset;
    FolderState output = FolderState::Unset;
    FolderState thumbs = FolderState::Unset;
    bool running = false;         // this window's run goes on
    bool anotherRunning = false;  // a run another window started goes on (the other interface's)
};

struct ControlStates {
    std::map<int, bool> enabled;   // by control id: every control whose state the rules decide
    std::map<int, bool> readOnly;  // by control id: the edits
    bool showStop = false;         // the run button reads "Stop" and stops the run

    bool operator==(const ControlStates&) const = default;
};

// Both windows: the output and thumbnail fields follow the input while "autoset" is on (read
// only, no "browse..."); the resize field of the chosen kind alone is editable; "Watermark..."
// needs its check box; a button that needs a folder needs it to exist, and an empty folder
// exists: a folder's "view" and "folder" need that folder, Rotate, Generate/Package and Upload
// the output folder (and no run going on). Nothing starts a second run: Test Sample is
// disabled during any run. Explorer form: during any run, its own or one started in Dialog
// mode, the run button reads "Stop" and stops it; its own run also disables the toggle and
// Close. Dialog window: it has no stop, so its run button is disabled during any run and
// Close during its own; the toggle stays enabled, so the person can switch to the form and
// stop the run there.
ControlStates DecideControlStates(const FormFacts& facts);

}  // namespace kelvara
