// Process-wide state of the shared controls: the menus' style settings (an image button's
// menu sets the draw style, as the program's do) and the two file choosers' memory.
#include "tests/support/ProcessState.h"

#include "controls/FileChooser.h"
#include "controls/VeskMenu.h"

namespace kelvara::test {
namespace {

const bool reset[] = {
    ResetAfterEachTest<VeskMenu::StyleSettings>(VeskMenu::GetStyleSettings, VeskMenu::RestoreStyleSettings),
    ResetAfterEachTest(g_watermarkFileChooser),
    ResetAfterEachTest(g_packageFileChooser),
};

}  // namespace
}  // namespace kelvara::test
