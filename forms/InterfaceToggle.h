// The hand-over between the two interfaces, joined by whoever owns both (the application, or
// a test): each toggle saves its own side, then this shows the other, which loads the stored
// settings. The main frame and the folder tree are reached through the form hooks.
#pragma once

namespace kelvara {

class CLumoDlg;
class LumoForm;

// Each becomes the other's peer (BatchHost::SetPeer), so a run of either shows in both and ends
// in the one that is shown.
// Explorer -> Dialog mode: the window takes the settings, the main frame hides, and the
// window appears with its top-left corner at the form's left edge, 20 pixels above its top,
// moved as far as it takes to lie whole on the screen.
// Dialog -> Explorer mode: the form takes the settings, the tree selects the window's input
// folder (which also loads the browser), the window hides and the main frame shows.
void JoinInterfaces(LumoForm& form, CLumoDlg& dialog);

}  // namespace kelvara
