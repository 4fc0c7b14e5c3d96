// The popup menus of the tree and the browser, built from the menu resources.
#pragma once

#include <functional>

class QMenu;
class QWidget;

namespace kelvara {

// The first popup of menu `menuId`, parented to owner; each chosen command reaches
// onCommand (through RunCommand). Null when the resource is missing.
QMenu* CreateContextMenu(int menuId, QWidget* owner, std::function<void(int command)> onCommand);

}  // namespace kelvara
