/*
 * Builds a context menu from the first popup of a menu resource and passes the command id of each
 * chosen action to the caller's callback.
 */
#include "shell/ContextMenu.h"

#include <QAction>
#include <QMenu>

#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

namespace kelvara {

QMenu* CreateContextMenu(int menuId, QWidget* owner, std::function<void(int command)> onCommand) {
    const std::optional<resources::MenuDefinition> definition = FindMenuDefinition(menuId);
    if (!definition || definition->items.empty()) return nullptr;
    QMenu* menu = CreateMenuFromDefinition(definition->items.front(), owner);
    // owner is the context of the connection, so Qt disconnects it when owner is destroyed; the
    // callback is moved into the lambda.
    QObject::connect(menu, &QMenu::triggered, owner, [owner, onCommand = std::move(onCommand)](QAction* action) {
        const int command = action->property("commandId").toInt();
        RunCommand(owner, [&] { onCommand(command); });
    });
    return menu;
}

}  // namespace kelvara
