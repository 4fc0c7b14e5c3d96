#include "forms/InterfaceToggle.h"

#include <QPointer>

#include "forms/FormHooks.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"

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
        ShowMainFrame(false);
        window->move(corner.x(), corner.y() - kDialogAboveForm);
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
