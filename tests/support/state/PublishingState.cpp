// Process-wide state of publishing: the template chooser's choice and the package dialog's
// website command.
#include "tests/support/ProcessState.h"

#include "publishing/PackageDialog.h"
#include "publishing/TemplateDialog.h"

namespace kelvara::test {
namespace {

const bool reset[] = {
    ResetAfterEachTest(g_templateDialog),
    ResetAfterEachTest(g_packageWebsiteCommand),
};

}  // namespace
}  // namespace kelvara::test
