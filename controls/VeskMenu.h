// VeskMenu: a menu whose items are drawn by the program: an image column on the left, check
// marks and radio dots drawn by hand, accelerator texts in a right-hand column, embossed
// disabled images, in a classic 3-D look or a flat look with a tinted image column and a
// framed, tinted highlight. Menus are built from menu templates of the resources and take
// their images from toolbar resources.
//
// The menu is a QMenu whose items are QActions; each item has a record (VeskMenuItem). Qt
// measures and paints the items through a style set on this menu alone, which asks the
// record. A popup is a VeskMenu of its own, known by a handle number as the platform knew a
// menu by its handle.
#pragma once

#include "controls/MenuDrawing.h"
#include "platform/WinTypes.h"
#include "platform/ui/Resources.h"

#include <QMenu>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QPainter;
class QStyleOptionMenuItem;

namespace kelvara {

// Menu item flags.
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_DISABLED = 0x0002;
inline constexpr unsigned MF_CHECKED = 0x0008;
inline constexpr unsigned MF_POPUP = 0x0010;
inline constexpr unsigned MF_END = 0x0080;
inline constexpr unsigned MF_OWNERDRAW = 0x0100;
inline constexpr unsigned MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

// The answer to a menu key: select (highlight) the item at a position.
inline constexpr int MNC_SELECT = 3;
using LRESULT = std::intptr_t;
inline LRESULT MakeMenuCharResult(int position, int action) {
    return static_cast<LRESULT>((static_cast<std::uint32_t>(action) << 16) | static_cast<std::uint16_t>(position));
}

struct VeskMenuItem {
    std::string text;           // UTF-8; "label\taccelerator"
    int imageIndex = -1;        // into imageList
    int globalImage = -1;       // into the shared image list
    int iconResource = -1;      // the toolbar or bitmap the image came from
    unsigned flags = 0;
    int commandId = 0;          // a popup's menu handle for popups
    bool synced = false;
    std::unique_ptr<ImageList> imageList;
};

// The state of an item while it is drawn.
struct MenuItemState {
    bool selected = false;
    bool disabled = false;
    bool checked = false;
    bool radio = false;   // a radio item (its check is a dot)
};

class VeskMenu {
public:
    VeskMenu();
    virtual ~VeskMenu();
    VeskMenu(const VeskMenu&) = delete;
    VeskMenu& operator=(const VeskMenu&) = delete;

    // The Qt menu (created on first use). Its actions are the items, in position order.
    QMenu* Menu();
    int Handle() const { return handle_; }
    int ItemCount() const;
    const std::vector<std::unique_ptr<VeskMenuItem>>& Records() const { return items_; }

    // Builds the menu from a menu template of the resources; a damaged template loads nothing.
    bool LoadMenuById(int id);
    bool LoadMenu(const ResourceId& name);
    // Builds the menu from a template's bytes (what LoadMenu reads).
    bool LoadMenuTemplate(const std::string& bytes);
    virtual bool DestroyMenu();

    void SetImageSize(int width, int height);
    int ImageWidth() const { return imageWidth_; }
    int ImageHeight() const { return imageHeight_; }
    void SetImageBackground(COLORREF color);
    void ClearImageBackground();
    bool LoadToolbarImages(int toolbarId);
    bool LoadToolbars(const std::vector<int>& toolbarIds);
    void AddFromToolBar(const MenuToolBar& toolbar, int resourceId);
    // Two bitmaps for checked items (unselected, selected); both ids at least 1.
    void LoadCheckmarkBitmap(int unselectId, int selectId);

    VeskMenu* SubMenuAt(int position);

    // Measuring and drawing one item, as the menu's style asks.
    QSize MeasureItem(const VeskMenuItem& record) const;
    void DrawItem(QPainter& painter, const QRect& rect, const VeskMenuItem& record, MenuItemState state) const;

    // The menu-key answer: MakeMenuCharResult(position, MNC_SELECT) for the first item whose
    // text holds '&' followed by the key (a "&&" is a literal ampersand); 0 when none.
    static LRESULT FindShortcutItem(unsigned key, unsigned flags, VeskMenu* menu);
    static bool IsOwnMenu(const VeskMenu* menu);
    static bool IsOwnMenuHandle(int handle);

    static void SetDrawStyle(int style);
    static int GetDrawStyle();
    static bool GetSelectDisabled();
    static bool IsFlatStyle();
    // Reads the theme setting again on next use (the store may have changed).
    static void ResetThemeCheck();
    // The style settings all menus share, taken as a whole so they can be put back (tests).
    struct StyleSettings {
        int drawStyle = 0;
        int xpDrawStyle = 1;
        bool classicTheme = false;
        bool themeChecked = false;
        bool operator==(const StyleSettings&) const = default;
    };
    static StyleSettings GetStyleSettings();
    static void RestoreStyleSettings(const StyleSettings& settings);

    // ---- Editing ------------------------------------------------------------------------
    bool AppendItem(const std::string& text, unsigned flags, int id, int iconResource = -1);
    bool AppendItem(const std::string& text, unsigned flags, int id, const ImageList* images, int offset);
    bool InsertItem(int position, const std::string& text, unsigned flags, int id, int iconResource = -1);
    bool InsertItem(int position, const std::string& text, unsigned flags, int id, const ImageList* images, int offset);
    // A text of nullptr keeps the old one.
    bool ModifyItem(const char* text, int id, int iconResource = -1);
    bool ModifyItem(const char* text, int id, const ImageList* images, int offset);
    bool ModifyItem(const char* text, int id, const QImage& bitmap);
    bool ModifyItemWithColor(const char* text, int id, COLORREF fill, COLORREF border, int hatch, QSize imageSize);
    bool ModifyItemByText(const std::string& oldText, const std::string& newText, int iconResource);
    bool AppendMenu(unsigned flags, int id, const std::string& text) { return AppendItem(text, flags, id); }
    bool InsertMenu(int position, unsigned flags, int id, const std::string& text) {
        return InsertItem(position, text, flags, id);
    }
    bool ModifyMenu(int id, const std::string& text) { return ModifyItem(text.c_str(), id); }
    VeskMenu* AppendPopup(const std::string& text);
    bool RemoveMenu(int position, unsigned flags);
    bool DeleteMenu(int position, unsigned flags);
    // The item whose record has the text; option 1 or 2 also the item before it, 3 two before.
    bool RemoveMenu(const std::string& text, int option);
    bool DeleteMenu(const std::string& text, int option);
    bool GetMenuText(int id, std::string& text, unsigned flags) const;
    bool SetMenuText(int id, const std::string& text, unsigned flags);
    VeskMenu* GetSubMenu(const std::string& text);
    VeskMenu* GetSubVeskMenu(const std::string& text);
    // The first non-popup record with that text; -1 when none.
    int GetMenuPosition(const std::string& text) const;
    void SetDisabledOldStyle() { disabledOldStyle_ = true; }
    void ClearDisabledOldStyle() { disabledOldStyle_ = false; }
    bool GetDisabledOldStyle() const { return disabledOldStyle_; }
    // Rebuilds the records from the menu's actual items.
    void SynchronizeMenu();
    static void UpdateMenu(VeskMenu* menu);

    // The popup and position of a command, depth first; null when none.
    VeskMenu* FindMenuOption(int id, int& position);
    VeskMenuItem* FindItemRecord(int id);
    VeskMenuItem* FindRecordByText(const std::string& text, int* position = nullptr);

private:
    struct SharedState;
    static SharedState& Shared();

    QAction* ActionAt(int position) const;
    int PositionOfRecord(const VeskMenuItem* record) const;
    bool AddItem(int position, const std::string& text, unsigned flags, int id, int iconResource);
    void ApplyRecord(QAction* action, VeskMenuItem& record);
    bool ModifyRecords(const char* text, int id, int globalImage, int iconResource);
    // Copies one image into the shared list for a command (with the flat style's faded and
    // shaded copies); the command's slot, or -1.
    int AddToGlobalImageList(const ImageList* images, int index, int command);
    int AddToolBarImage(int iconResource, int command);
    bool RemoveAt(int position);
    bool RemoveByPositionOrCommand(int position, unsigned flags);
    bool RemoveByText(const std::string& text, int option);
    void InsertSpaces();
    void SynchronizeTopLevel();
    QImage ImageOf(const VeskMenuItem& record, int variant) const;
    bool HasExtras(const VeskMenuItem& record) const;
    void DrawItemClassic(QPainter& painter, const QRect& rect, const VeskMenuItem& record, MenuItemState state) const;
    void DrawItemFlat(QPainter& painter, const QRect& rect, const VeskMenuItem& record, MenuItemState state) const;
    void DrawText(QPainter& painter, const QRect& rect, const std::string& text, const QColor& color) const;
    QImage CheckImage(bool selected) const;

    std::unique_ptr<QMenu> menu_;
    std::vector<std::unique_ptr<VeskMenuItem>> items_;
    std::vector<std::unique_ptr<VeskMenu>> subMenus_;
    int handle_;
    int imageWidth_ = 16;
    int imageHeight_ = 15;
    COLORREF imageBackground_ = 0xC0C0C0;
    bool imageBackgroundSet_ = false;
    bool disabledOldStyle_ = false;
    std::shared_ptr<ImageList> checkImages_;
    int selectCheckId_ = -1;
    int unselectCheckId_ = -1;
    bool loadedFromTemplate_ = false;
};

// The record an action of a VeskMenu carries; null for other actions.
VeskMenuItem* RecordOfAction(const QAction* action);

}  // namespace kelvara
