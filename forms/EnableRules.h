// Which controls of a settings window are enabled or read-only, decided in one plain function
// from what the window shows (its check boxes, its resize choice, the state of its three
// folders) and whether its run goes on. The windows apply the answer after every change of
// those, after every run and after a test sample.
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
    bool running = false;  // this window's run goes on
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
// the output folder (and no run going on). Explorer form: while the run goes on, Test Sample,
// the toggle and Close are disabled and the run button stops it. Dialog window: the run
// button, Test Sample, Close and the toggle are disabled during its run (it has no stop).
ControlStates DecideControlStates(const FormFacts& facts);

}  // namespace kelvara
