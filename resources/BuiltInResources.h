// The program's built-in resources as plain tables: texts, menus, toolbars, accelerators,
// dialog templates, and the files (artwork, pages) compiled in under ":/kelvara/".
//
// This is data only. The loader that serves resources by (type, id), makes the binary
// template layouts of menus, toolbars and accelerators from these definitions and renders
// the artwork is platform/ui/Resources.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelvara::resources {

// Integer resource types, as the desktop platform numbers them.
inline constexpr int RT_BITMAP = 2;
inline constexpr int RT_MENU = 4;
inline constexpr int RT_DIALOG = 5;
inline constexpr int RT_STRING = 6;
inline constexpr int RT_ACCELERATOR = 9;
inline constexpr int RT_RCDATA = 10;
inline constexpr int RT_GROUP_ICON = 14;
inline constexpr int RT_HTML = 23;
inline constexpr int RT_TOOLBAR = 241;

inline constexpr int kEnglishUs = 1033;

// Menu item flags of the binary menu template.
inline constexpr std::uint16_t MF_GRAYED = 0x0001;
inline constexpr std::uint16_t MF_CHECKED = 0x0008;
inline constexpr std::uint16_t MF_POPUP = 0x0010;
inline constexpr std::uint16_t MF_END = 0x0080;

// One item: a command (id != 0), a separator (id 0, no text, no items) or a popup (items).
struct MenuItemDefinition {
    std::string text;  // with '&' before the mnemonic and "\t" before the accelerator text
    int id = 0;
    std::uint16_t flags = 0;  // MF_GRAYED, MF_CHECKED; MF_POPUP and MF_END are derived
    std::vector<MenuItemDefinition> items;
};

struct MenuDefinition {
    int id = 0;
    std::vector<MenuItemDefinition> items;  // the top level: usually popups
};

struct ToolbarDefinition {
    int id = 0;        // also the id of its bitmap strip
    int width = 16;    // one button's image
    int height = 15;
    std::vector<int> commands;  // 0 is a separator
};

// Accelerator flags of the binary table.
inline constexpr std::uint8_t FVIRTKEY = 0x01;
inline constexpr std::uint8_t FSHIFT = 0x04;
inline constexpr std::uint8_t FCONTROL = 0x08;
inline constexpr std::uint8_t FALT = 0x10;

// Virtual-key codes the tables use.
inline constexpr std::uint16_t VK_BACK = 0x08;
inline constexpr std::uint16_t VK_INSERT = 0x2D;
inline constexpr std::uint16_t VK_DELETE = 0x2E;
inline constexpr std::uint16_t VK_F6 = 0x75;

struct AcceleratorDefinition {
    std::uint8_t flags = FVIRTKEY;
    std::uint16_t key = 0;  // a virtual-key code; letters and digits are their upper-case ASCII
    int command = 0;
};

struct AcceleratorTableDefinition {
    int id = 0;
    std::vector<AcceleratorDefinition> entries;
};

// A dialog template: its caption and its initial size in dialog units. The controls are laid
// out by each window's own layout; the size only sets where a window starts.
struct DialogDefinition {
    int id = 0;
    std::string caption;
    int width = 0;
    int height = 0;
};

// How a picture's transparent parts are flattened for callers that expect a keyed bitmap.
enum class ImageKey { None, White, Face };

// A file compiled in under ":/kelvara/<path>".
struct FileDefinition {
    int type = 0;     // RT_BITMAP, RT_GROUP_ICON, RT_HTML, ...
    int id = 0;
    std::string path; // relative to resources/
    int width = 0;    // pictures: the size they are rendered at (icons: the large size)
    int height = 0;
    ImageKey key = ImageKey::None;
};

const std::map<int, std::string>& Strings();
const std::vector<MenuDefinition>& Menus();
const std::vector<ToolbarDefinition>& Toolbars();
const std::vector<AcceleratorTableDefinition>& AcceleratorTables();
const std::vector<DialogDefinition>& Dialogs();
const std::vector<FileDefinition>& Files();

}  // namespace kelvara::resources
