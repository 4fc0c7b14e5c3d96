// The program's resources, found by (type, id) as on the desktop platform.
//
// Types and names are integers or strings; ids that repeat across types stay apart (icon 128
// and menu 128 are two resources). Only language 1033 exists. Texts, menus, toolbars,
// accelerators and dialog templates come from the tables of resources/BuiltInResources.h,
// served in their binary template layouts; pictures are SVG files compiled in, rendered at
// their size on request; a later layer may register further resources (the player program).
#pragma once

#include "platform/ResourceId.h"
#include "resources/BuiltInResources.h"

#include <QIcon>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace kelvara {

// The resource's bytes; nothing when there is none of that type, name and language. Menus,
// toolbars, accelerators, dialogs and string blocks come in their binary template layouts;
// pictures and pages as their files.
std::optional<std::string> LoadResourceData(const ResourceId& type, const ResourceId& name,
                                            int language = resources::kEnglishUs);
bool HasResource(const ResourceId& type, const ResourceId& name);

// Gives a resource's bytes on each lookup; nothing when it has none to give.
using ResourceProvider = std::function<std::optional<std::string>()>;

// Adds a resource found by later lookups, in place of an earlier registration of the same type
// and name (a registration hides a built-in resource of that type and name); an empty
// provider removes the registration. Returns the provider it replaced, empty when there was
// none, so a caller can put it back.
ResourceProvider RegisterResource(const ResourceId& type, const ResourceId& name, ResourceProvider provider);
// Removes the registration of the type and name; later lookups find the built-in resource
// again, if there is one. Returns the provider removed, empty when there was none.
ResourceProvider UnregisterResource(const ResourceId& type, const ResourceId& name);
// The type and name of every registration, in the order they were made.
std::vector<std::pair<ResourceId, ResourceId>> RegisteredResources();

// String-table entry; "" when missing.
std::string LoadStringResource(int id);
// An HTML resource as UTF-8 text; "" when missing.
std::string LoadHtmlResource(int id);

// A bitmap at its own size, 32 bits without alpha: a picture keyed on white or on the 3D face
// colour is drawn over its key, so its transparent parts have exactly the key colour. Null
// when missing.
QImage LoadBitmapResource(int id);
// An icon rendered at size x size pixels, with alpha; null when missing.
QImage LoadIconImage(int id, int size);
// An icon with its 16, 32 and 48 pixel renderings; null icon when missing.
QIcon LoadIconResource(int id);

// The binary template layouts, made from the definitions.
std::string EncodeMenuTemplate(const resources::MenuDefinition& menu);
std::string EncodeToolbarResource(const resources::ToolbarDefinition& toolbar);
std::string EncodeAcceleratorTable(const resources::AcceleratorTableDefinition& table);

std::optional<resources::MenuDefinition> FindMenuDefinition(int id);
std::optional<resources::DialogDefinition> FindDialogDefinition(int id);

// A popup menu of Qt actions from a popup definition; each action carries its command id in
// the property "commandId". The menu is parented to parent.
QMenu* CreateMenuFromDefinition(const resources::MenuItemDefinition& popup, QWidget* parent);

}  // namespace kelvara
