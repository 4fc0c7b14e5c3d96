#include "forms/InterfaceToggle.h"

#include <QPointer>

#include "forms/FormHooks.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "platform/ui/WindowPlacement.h"

namespace kelvara {
namespace {

constexpr int kDialogAboveForm = 20;

void ShowMainFrame(bool show) {
    if (ApplicationFormHooks().showMainFrame) ApplicationFormHooks().showMainFrame(show);
}

}  // namespace

void JoinInterfaces(LumoForm& form, CLumoDlg& dialog) {
    form.SetPeer(&dialog);
    dialog.SetPeer(&form);
    QPointer<LumoForm> explorer(&form);
    QPointer<CLumoDlg> window(&dialog);
    form.SetToggleHandler([explorer, window] {
        if (!explorer || !window) return;
        window->ReloadSettings();
        const QPoint corner = explorer->mapToGlobal(QPoint(0, 0));
        // Whole on the screen even when the form's top is near the screen's; placed while the
        // main frame still shows what a window manager puts around a window.
        PlaceAt(window, QPoint(corner.x(), corner.y() - kDialogAboveForm));
        ShowMainFrame(false);
        window->show();
    });
    dialog.SetToggleHandler([explorer, window] {
        if (!explorer || !window) return;
        explorer->ReloadSettings();
        if (ApplicationFormHooks().selectPath) ApplicationFormHooks().selectPath(window->settings.inputDirectory);
        window->hide();
        ShowMainFrame(true);
    });
}

}  // namespace kelvara
