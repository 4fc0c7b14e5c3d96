/*
 * Builds menus whose items are measured and painted by this code on top of Qt's QMenu. Each
 * VeskMenu owns a QMenu created on first use, a list of item records in the same order as that
 * menu's actions, and a child VeskMenu for each popup. Every action carries the address of its
 * record, and a proxy style reads it to size and paint the item in a classic or a flat look. Menus
 * are built from a binary menu template or item by item. Images come from toolbar resources, image
 * lists or bitmaps and mostly go into one image list shared by all menus, which in the flat look
 * also keeps a faded and a shaded copy of each image. One static object holds the look settings,
 * the cached theme check, that shared list, the registered popup handles and the handle counter.
 */
#include "controls/VeskMenu.h"

#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "platform/qt/QtText.h"
#include "platform/ui/SystemColors.h"
#include "utilities/RegistryValues.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <cmath>
#include <cctype>

namespace kelvara {

// Name of the QAction property holding the address of the action's VeskMenuItem as a quintptr.
// Records sit behind unique_ptrs, so the address stays the same while items_ is reordered.
constexpr char kRecordProperty[] = "veskRecord";

// State shared by all menus, reached only through Shared(). allImageIds runs parallel to
// allImages.images: entry i is the command whose image fills slot i, one slot per command, or
// three in a row with the flat look's extras. allSubMenus holds the handles of popups that AddItem
// has attached.
struct VeskMenu::SharedState {
    int platform = 7;  // themed, as desktops here draw menus: flat unless the theme is classic
    // IsFlatStyle takes xpDrawStyle when platform is 7 and the theme is not classic, else
    // drawStyle; the value 1 means flat. With these defaults a non-classic theme gives the flat
    // look and a classic theme the classic one.
    int drawStyle = 0;
    int xpDrawStyle = 1;
    // Whether a disabled item may still be drawn highlighted, one setting per look; DrawItem
    // clears the selection otherwise.
    bool selectDisabledClassic = true;
    bool selectDisabledFlat = false;
    // Turns on the faded and shaded image copies, and widens the gap after the image from 4 to 7
    // pixels in the flat look.
    bool xpExtras = true;
    bool classicTheme = false;
    // Cache of the registry theme lookup; false makes the next IsFlatStyle read the registry
    // again.
    bool themeChecked = false;
    ImageList allImages;
    std::vector<int> allImageIds;
    std::set<int> allSubMenus;
    // Source of each menu's handle. A popup's handle doubles as the command id of its item in the
    // parent menu, and no handle is handed out twice.
    int nextHandle = 1;
};

namespace {

// The top menu is depth 0, so at most 16 levels of popups below it; deeper templates are rejected
// rather than recursed into.
constexpr int kMaxTemplateDepth = 16;

// One item of a menu template, read and checked before any menu is built.
struct TemplateItem {
    // The option word with MF_END cleared, since the end mark only steers parsing.
    unsigned flags = 0;
    // Only read for a non-popup item: a popup entry carries no id word.
    int id = 0;
    std::string text;
    bool popup = false;
    std::vector<TemplateItem> items;
};

// Reads a binary menu template: a version word and an offset word, then items, each an option
// word, an id word unless it is a popup, and a zero-terminated UTF-16 label. It keeps a reference
// to the bytes, so it must not outlive that string.
class TemplateReader {
public:
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}

    bool Read(std::vector<TemplateItem>& items) {
        std::uint16_t version = 0;
        std::uint16_t offset = 0;
        if (!Word(version) || !Word(offset)) return false;
        // The offset counts from the end of the two header words; an offset that runs past the end
        // fails the read.
        position_ += offset;
        return position_ <= bytes_.size() && Items(items, 0) && !items.empty();
    }

private:
    // One little-endian 16-bit value: bytes 0x34 0x12 give 0x1234. False, with the position
    // unchanged, when fewer than two bytes remain.
    bool Word(std::uint16_t& value) {
        if (position_ + 2 > bytes_.size()) return false;
        value = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes_[position_]) |
                                           (static_cast<std::uint8_t>(bytes_[position_ + 1]) << 8));
        position_ += 2;
        return true;
    }

    // Collects UTF-16 units up to the zero unit and converts them through QString; a label with no
    // terminator before the end fails the whole read.
    bool Text(std::string& text) {
        std::u16string wide;
        for (std::uint16_t unit = 0;;) {
            if (!Word(unit)) return false;
            if (unit == 0) break;
            wide.push_back(static_cast<char16_t>(unit));
        }
        text = FromQString(QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())));
        return true;
    }

    // Items of one menu up to the one marked as its end.
    bool Items(std::vector<TemplateItem>& items, int depth) {
        if (depth > kMaxTemplateDepth) return false;
        for (;;) {
            std::uint16_t option = 0;
            if (!Word(option)) return false;
            TemplateItem item;
            item.popup = (option & MF_POPUP) != 0;
            item.flags = option & ~MF_END;
            if (!item.popup) {
                std::uint16_t id = 0;
                if (!Word(id)) return false;
                item.id = id;
            }
            if (!Text(item.text)) return false;
            // A popup's children follow its label directly, so they are read before its next
            // sibling; the popup's own MF_END is tested only after them and closes the list the
            // popup belongs to.
            if (item.popup && !Items(item.items, depth + 1)) return false;
            items.push_back(std::move(item));
            if (option & MF_END) return true;
        }
    }

    const std::string& bytes_;
    std::size_t position_ = 0;
};

// The font Qt gives QMenu. Measuring, padding and drawing all use it and Menu() sets it on each
// QMenu, so the computed sizes fit the drawn text.
QFont MenuFont() { return QApplication::font("QMenu"); }

// The label before the first tab, and the accelerator after it.
std::pair<std::string, std::string> SplitAtTab(const std::string& text) {
    // For "Open", a tab and "Ctrl+O" the pair is ("Open", "Ctrl+O"); text with no tab gives itself
    // and an empty accelerator.
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos) return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

// Outlines without filling. drawRect with a one-pixel pen covers width + 1 pixels, so the rect is
// shrunk by one: a 10x10 rect at (0, 0) is outlined from 0 to 9 on each axis.
void FrameRect(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.save();
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

// Top and left edges in the first colour, bottom and right in the second: highlight first looks
// raised, shadow first looks sunken.
void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
    painter.save();
    painter.setPen(topLeft);
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    painter.setPen(bottomRight);
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.restore();
}

// A two-pixel groove: shadow at y, highlight just below.
void EtchedLine(QPainter& painter, int left, int right, int y) {
    painter.save();
    painter.setPen(SysQColor(COLOR_BTNSHADOW));
    painter.drawLine(left, y, right, y);
    painter.setPen(SysQColor(COLOR_BTNHIGHLIGHT));
    painter.drawLine(left, y + 1, right, y + 1);
    painter.restore();
}

// The style of one VeskMenu's QMenu: items measured and painted by the menu's records.
class VeskMenuStyle : public QProxyStyle {
public:
    // Everything this class does not draw falls back to Fusion. Menu() parents the style to the
    // QMenu its owner holds, so the owner outlives it.
    explicit VeskMenuStyle(const VeskMenu& owner) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), owner_(owner) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_MenuItem) {
            // Qt leaves out an item of no width; every item takes the menu's width anyway.
            if (const VeskMenuItem* record = RecordOf(option)) return owner_.MeasureItem(*record).expandedTo(QSize(1, 1));
        }
        // Actions without a record, such as ones added to the QMenu directly, keep Fusion's size.
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem) {
            if (const VeskMenuItem* record = RecordOf(option)) {
                const auto* item = static_cast<const QStyleOptionMenuItem*>(option);
                MenuItemState state;
                // Maps Qt's option onto MenuItemState: disabled when the enabled flag is clear,
                // radio for an exclusive check type.
                state.selected = (option->state & State_Selected) != 0;
                state.disabled = (option->state & State_Enabled) == 0;
                state.checked = item->checked;
                state.radio = item->checkType == QStyleOptionMenuItem::Exclusive;
                owner_.DrawItem(*painter, option->rect, *record, state);
                return;
            }
        }
        if (element == CE_MenuEmptyArea) {
            // Space no item covers gets the panel's background: window colour when flat, menu
            // colour when classic.
            painter->fillRect(option->rect, SysQColor(VeskMenu::IsFlatStyle() ? COLOR_WINDOW : COLOR_MENU));
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Only PE_PanelMenu fills; both elements draw the border, a one-pixel shadow frame when
        // flat and a light and dark shadow 3D frame when classic.
        if (element == PE_PanelMenu || element == PE_FrameMenu) {
            if (VeskMenu::IsFlatStyle()) {
                if (element == PE_PanelMenu) painter->fillRect(option->rect, SysQColor(COLOR_WINDOW));
                FrameRect(*painter, option->rect, SysQColor(COLOR_BTNSHADOW));
            } else {
                if (element == PE_PanelMenu) painter->fillRect(option->rect, SysQColor(COLOR_MENU));
                Draw3dRect(*painter, option->rect, SysQColor(COLOR_3DLIGHT), SysQColor(COLOR_3DDKSHADOW));
            }
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_MenuPanelWidth: return VeskMenu::IsFlatStyle() ? 1 : 2;
        case PM_MenuHMargin:
        case PM_MenuVMargin: return 1;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    // Null unless VeskQMenu::initStyleOption put the action into styleObject and that action
    // carries a record.
    static const VeskMenuItem* RecordOf(const QStyleOption* option) {
        return RecordOfAction(qobject_cast<const QAction*>(option->styleObject));
    }

    const VeskMenu& owner_;
};

// The QMenu of a VeskMenu: hands each item's action to the style, and answers menu keys by
// highlighting the item only (Qt would trigger it).
class VeskQMenu : public QMenu {
public:
    explicit VeskQMenu(VeskMenu& owner) : owner_(owner) {}

protected:
    // Puts the action into styleObject so VeskMenuStyle can find its record; styleObject takes a
    // non-const QObject, hence the const_cast.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        option->styleObject = const_cast<QAction*>(action);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        // Only a single letter or digit typed without Ctrl or Alt is handled here, Shift allowed;
        // arrows, Enter and Escape go on to QMenu.
        if (text.size() == 1 && text[0].isLetterOrNumber() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const LRESULT answer = VeskMenu::FindShortcutItem(text[0].toUpper().unicode(), MF_POPUP, &owner_);
            // Zero means no mnemonic matched; otherwise the low 16 bits are the item's position.
            // Typing 'a' where the third item is "Save &As" highlights action 2 without triggering
            // it.
            if (answer != 0) {
                const int position = static_cast<int>(answer & 0xFFFF);
                const QList<QAction*> actions = this->actions();
                if (position < actions.size()) setActiveAction(actions[position]);
            }
            // Accepted even without a match, so QMenu's own mnemonic handling never sees these
            // keys.
            event->accept();
            return;
        }
        QMenu::keyPressEvent(event);
    }

private:
    VeskMenu& owner_;
};

}  // namespace

// Null for a null action or one without the record property; the pointer is to a record owned by
// some menu's items_.
VeskMenuItem* RecordOfAction(const QAction* action) {
    if (action == nullptr) return nullptr;
    const QVariant record = action->property(kRecordProperty);
    return record.isValid() ? reinterpret_cast<VeskMenuItem*>(record.value<quintptr>()) : nullptr;
}

VeskMenu::SharedState& VeskMenu::Shared() {
    static SharedState state;
    return state;
}

// Each menu takes the next number of the shared counter, so handles are unique among the menus of
// the process.
VeskMenu::VeskMenu() : handle_(Shared().nextHandle++) {}

// Destroying the popups in subMenus_ runs their own destructors, which unregister the deeper
// popups.
VeskMenu::~VeskMenu() { VeskMenu::DestroyMenu(); }

// With no items yet there is no QMenu, and ItemCount reports 0. The style is parented to the QMenu
// and is deleted with it.
QMenu* VeskMenu::Menu() {
    if (!menu_) {
        menu_ = std::make_unique<VeskQMenu>(*this);
        auto* style = new VeskMenuStyle(*this);
        style->setParent(menu_.get());
        menu_->setStyle(style);
        menu_->setFont(MenuFont());
    }
    return menu_.get();
}

int VeskMenu::ItemCount() const { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }

QAction* VeskMenu::ActionAt(int position) const {
    if (!menu_ || position < 0) return nullptr;
    const QList<QAction*> actions = menu_->actions();
    return position < actions.size() ? actions[position] : nullptr;
}

// Found by comparing addresses; -1 when this menu does not hold the record.
int VeskMenu::PositionOfRecord(const VeskMenuItem* record) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == record) return static_cast<int>(i);
    }
    return -1;
}

// ---- Style -------------------------------------------------------------------------------

void VeskMenu::ResetThemeCheck() { Shared().themeChecked = false; }

// Reads the theme once and caches the result: classic when the value ends in "windows
// classic.theme" in any letter case, non-classic when the key is missing or the value is shorter.
// ResetThemeCheck makes the next call read it again.
bool VeskMenu::IsFlatStyle() {
    SharedState& shared = Shared();
    if (!shared.themeChecked) {
        shared.themeChecked = true;
        shared.classicTheme = false;
        if (auto key = RegistryStore::CurrentUser()->OpenKey("Software\\Microsoft\\Plus!\\Themes\\Current")) {
            const std::string theme = ReadRegString(*key, "");
            const std::string classic = "windows classic.theme";
            shared.classicTheme = theme.size() >= classic.size() &&
                                  EqualsNoCase(theme.substr(theme.size() - classic.size()), classic);
        }
    }
    const bool prefersFlat = shared.platform == 7 && !shared.classicTheme;
    return (prefersFlat ? shared.xpDrawStyle : shared.drawStyle) == 1;
}

// Sets both settings, so the chosen look holds whichever theme is in use.
void VeskMenu::SetDrawStyle(int style) { Shared().drawStyle = Shared().xpDrawStyle = style; }

int VeskMenu::GetDrawStyle() { return IsFlatStyle() ? 1 : 0; }

// A snapshot including the theme cache; restoring it with themeChecked true spares a new registry
// read.
VeskMenu::StyleSettings VeskMenu::GetStyleSettings() {
    const SharedState& shared = Shared();
    return {shared.drawStyle, shared.xpDrawStyle, shared.classicTheme, shared.themeChecked};
}

void VeskMenu::RestoreStyleSettings(const StyleSettings& settings) {
    SharedState& shared = Shared();
    shared.drawStyle = settings.drawStyle;
    shared.xpDrawStyle = settings.xpDrawStyle;
    shared.classicTheme = settings.classicTheme;
    shared.themeChecked = settings.themeChecked;
}

bool VeskMenu::GetSelectDisabled() {
    return IsFlatStyle() ? Shared().selectDisabledFlat : Shared().selectDisabledClassic;
}

// True only for a menu whose handle AddItem registered as a popup; a top-level menu's own handle
// is never registered.
bool VeskMenu::IsOwnMenu(const VeskMenu* menu) { return menu != nullptr && IsOwnMenuHandle(menu->Handle()); }

bool VeskMenu::IsOwnMenuHandle(int handle) { return Shared().allSubMenus.count(handle) != 0; }

// ---- Loading -----------------------------------------------------------------------------

bool VeskMenu::LoadMenuById(int id) { return LoadMenu(ResourceId(id)); }

// False when the resource cannot be loaded or its template does not parse.
bool VeskMenu::LoadMenu(const ResourceId& name) {
    const std::optional<std::string> bytes = LoadResourceData(resources::RT_MENU, name);
    return bytes && LoadMenuTemplate(*bytes);
}

bool VeskMenu::LoadMenuTemplate(const std::string& bytes) {
    std::vector<TemplateItem> items;
    // The whole template is parsed before DestroyMenu runs, so a malformed one leaves the current
    // menu as it was.
    if (!TemplateReader(bytes).Read(items)) return false;
    DestroyMenu();
    Menu();
    // Passes itself as self, since a lambda cannot name itself. Each popup takes this top menu's
    // check images and ids, and is padded once all its items are in.
    const auto build = [this](auto& self, VeskMenu& menu, const std::vector<TemplateItem>& list) -> void {
        for (const TemplateItem& item : list) {
            if (item.popup) {
                VeskMenu* popup = menu.AppendPopup(item.text);
                popup->selectCheckId_ = selectCheckId_;
                popup->unselectCheckId_ = unselectCheckId_;
                popup->checkImages_ = checkImages_;
                self(self, *popup, item.items);
                popup->InsertSpaces();
            } else {
                menu.AppendItem(item.text, item.flags, item.id);
            }
        }
    };
    build(build, *this, items);
    // Each level is padded only against its own labels.
    InsertSpaces();
    // Top-level items are plain strings: a menu bar draws its own.
    for (const auto& record : items_) {
        record->flags = (record->flags & MF_POPUP) ? (MF_BYPOSITION | MF_POPUP) : MF_BYPOSITION;
    }
    // Makes later AddItem calls reset the top level's popup flags again.
    loadedFromTemplate_ = true;
    return true;
}

// Drops this menu's and its direct popups' handles from the shared set; clearing subMenus_
// destroys the popups, whose own DestroyMenu handles deeper ones. Always true.
bool VeskMenu::DestroyMenu() {
    SharedState& shared = Shared();
    shared.allSubMenus.erase(handle_);
    for (const auto& popup : subMenus_) shared.allSubMenus.erase(popup->Handle());
    subMenus_.clear();
    items_.clear();
    checkImages_.reset();
    menu_.reset();
    loadedFromTemplate_ = false;
    return true;
}

// Pads each label that has an accelerator with spaces until it is at least as wide as this menu's
// widest label plus one space; items without a tab count toward the widest but are left alone.
// Widest 50 px, "Open" 25 px, space 4 px: seven spaces bring it to 53 px.
void VeskMenu::InsertSpaces() {
    const QFontMetrics metrics(MenuFont());
    const int space = metrics.horizontalAdvance(u' ');
    int widest = 0;
    for (const auto& record : items_) {
        const QString label = ToQString(SplitAtTab(record->text).first) + u' ';
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    for (const auto& record : items_) {
        const std::size_t tab = record->text.find('\t');
        if (tab == std::string::npos) continue;
        std::string label = record->text.substr(0, tab);
        while (metrics.horizontalAdvance(ToQString(label)) < widest && space > 0) label += ' ';
        record->text = label + record->text.substr(tab);
    }
}

// LoadToolbarImages can later enlarge this size but never shrinks it.
void VeskMenu::SetImageSize(int width, int height) {
    imageWidth_ = width;
    imageHeight_ = height;
}

// Key colour made transparent when toolbar strips and bitmaps are masked; when none is set,
// COLOR_3DFACE is used.
void VeskMenu::SetImageBackground(COLORREF color) {
    imageBackground_ = color;
    imageBackgroundSet_ = true;
}

void VeskMenu::ClearImageBackground() { imageBackgroundSet_ = false; }

// Grows the image size to the toolbar's when that is bigger, then gives the toolbar's images to
// the items with its commands. False only when the toolbar does not load.
bool VeskMenu::LoadToolbarImages(int toolbarId) {
    MenuToolBar toolbar;
    if (!toolbar.LoadToolBar(toolbarId)) return false;
    int width = 0;
    int height = 0;
    toolbar.GetImageSize(&width, &height);
    imageWidth_ = std::max(imageWidth_, width);
    imageHeight_ = std::max(imageHeight_, height);
    AddFromToolBar(toolbar, toolbarId);
    return true;
}

bool VeskMenu::LoadToolbars(const std::vector<int>& toolbarIds) {
    bool all = true;
    // The call stands before && so every toolbar is tried after a failure; true only when all
    // loaded.
    for (const int id : toolbarIds) all = LoadToolbarImages(id) && all;
    return all;
}

// Cuts the strip at the toolbar's own size and places each image unscaled at the top-left of a
// cell of the menu's image size, so a smaller toolbar is not stretched.
void VeskMenu::AddFromToolBar(const MenuToolBar& toolbar, int resourceId) {
    int width = 0;
    int height = 0;
    toolbar.GetImageSize(&width, &height);
    // The toolbar's images, each placed at the top-left of a cell of the menu's image size.
    ImageList images{imageWidth_, imageHeight_, {}};
    ImageList cut{width, height, {}};
    // Nothing changes when the strip does not cut into images of the toolbar's size.
    if (!cut.AddMasked(toolbar.Strip(), imageBackgroundSet_ ? imageBackground_ : GetSysColor(COLOR_3DFACE))) return;
    for (const QImage& image : cut.images) {
        QImage cell(imageWidth_, imageHeight_, QImage::Format_ARGB32);
        cell.fill(Qt::transparent);
        QPainter(&cell).drawImage(0, 0, image);
        images.images.push_back(cell);
    }
    // Counts only non-separator commands, those with no item included: for commands {10, 0, 11},
    // 10 takes image 0 and 11 image 1. Matching items here or in nested popups get the image
    // through the shared list.
    int imageIndex = 0;
    for (const int command : toolbar.Resource().commands) {
        if (command == 0) continue;  // separators have no image
        if (FindItemRecord(command) != nullptr) ModifyItem(nullptr, command, &images, imageIndex);
        if (VeskMenuItem* record = FindItemRecord(command)) record->iconResource = resourceId;
        ++imageIndex;
    }
}

// Check bitmaps for checked items without an image: index 0 unselected, index 1 selected, scaled
// to the unselected one's size. Cleared first, so a failure or an id below 1 leaves none.
void VeskMenu::LoadCheckmarkBitmap(int unselectId, int selectId) {
    checkImages_.reset();
    if (unselectId < 1 || selectId < 1) return;
    const QImage unselected = LoadBitmapResource(unselectId);
    const QImage selected = LoadBitmapResource(selectId);
    if (unselected.isNull() || selected.isNull()) return;
    auto images = std::make_shared<ImageList>(ImageList{unselected.width(), unselected.height(), {}});
    if (!images->AddMasked(unselected, GetSysColor(COLOR_3DFACE)) || !images->AddMasked(selected.scaled(unselected.size()), GetSysColor(COLOR_3DFACE))) return;
    checkImages_ = std::move(images);
    unselectCheckId_ = unselectId;
    selectCheckId_ = selectId;
}

// Null for a plain item, or for a submenu that is not one of this menu's children.
VeskMenu* VeskMenu::SubMenuAt(int position) {
    QAction* action = ActionAt(position);
    if (action == nullptr || action->menu() == nullptr) return nullptr;
    for (const auto& popup : subMenus_) {
        if (popup->menu_.get() == action->menu()) return popup.get();
    }
    return nullptr;
}

// ---- Items -------------------------------------------------------------------------------

void VeskMenu::ApplyRecord(QAction* action, VeskMenuItem& record) {
    // The command id stored here is what SynchronizeMenu reads to pair actions with records again.
    action->setProperty(kRecordProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
    action->setProperty("commandId", record.commandId);
    if (record.flags & MF_SEPARATOR) {
        action->setSeparator(true);
        return;
    }
    action->setText(ToQString(record.text));
    action->setEnabled((record.flags & (MF_GRAYED | MF_DISABLED)) == 0);
    if (record.flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
}

// Inserts before position, or at the end for a negative or too large one. Command 0 on a non-popup
// item makes a separator, keeping only MF_BYPOSITION of the given flags. A popup's id must be the
// handle of a child already in subMenus_, as AppendPopup arranges; otherwise nothing is added.
bool VeskMenu::AddItem(int position, const std::string& text, unsigned flags, int id, int iconResource) {
    Menu();
    if (position < 0 || position > static_cast<int>(items_.size())) position = static_cast<int>(items_.size());
    const bool popup = (flags & MF_POPUP) != 0;
    if (id == 0 && !popup) {
        flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
    } else {
        flags |= MF_OWNERDRAW;
    }
    VeskMenu* child = nullptr;
    if (popup) {
        for (const auto& candidate : subMenus_) {
            if (candidate->Handle() == id) child = candidate.get();
        }
        if (child == nullptr) return false;
        Shared().allSubMenus.insert(id);
    }
    auto record = std::make_unique<VeskMenuItem>();
    record->text = text;
    record->flags = flags;
    record->commandId = id;
    // Without an icon resource a plain item takes the shared slot already holding its command's
    // image, if any, and popups get none; with one, the resource is remembered only when its image
    // was found.
    if (iconResource < 0) {
        record->globalImage = popup ? -1 : GlobalImageOffset(Shared().allImageIds, id);
    } else {
        record->globalImage = AddToolBarImage(iconResource, id);
        if (record->globalImage >= 0) record->iconResource = iconResource;
    }
    // Parented to the QMenu. Inserting before a null action appends, and items_ takes the record
    // at the same position, so records and actions keep one order.
    auto* action = new QAction(menu_.get());
    if (child != nullptr) action->setMenu(child->Menu());
    ApplyRecord(action, *record);
    menu_->insertAction(ActionAt(position), action);
    items_.insert(items_.begin() + position, std::move(record));
    if (loadedFromTemplate_) SynchronizeTopLevel();
    return true;
}

void VeskMenu::SynchronizeTopLevel() {
    for (const auto& record : items_) {
        if (record->flags & MF_POPUP) record->flags = MF_BYPOSITION | MF_POPUP;
    }
}

// A toolbar strip holds one image per command, separators (command 0) take none.
int VeskMenu::AddToolBarImage(int iconResource, int command) {
    // Masks the strip with COLOR_3DFACE; -1 when the toolbar does not load, lacks the command, or
    // its strip does not cut.
    MenuToolBar toolbar;
    if (!toolbar.LoadToolBar(iconResource)) return -1;
    int imageIndex = 0;
    bool found = false;
    for (const int candidate : toolbar.Resource().commands) {
        if (candidate == command) {
            found = true;
            break;
        }
        // Separators take no image: for commands {5, 0, 7}, command 7 is image 1.
        if (candidate != 0) ++imageIndex;
    }
    if (!found) return -1;
    int width = 0;
    int height = 0;
    toolbar.GetImageSize(&width, &height);
    ImageList images{width, height, {}};
    if (!images.AddMasked(toolbar.Strip(), GetSysColor(COLOR_3DFACE))) return -1;
    return AddToGlobalImageList(&images, imageIndex, command);
}

int VeskMenu::AddToGlobalImageList(const ImageList* images, int index, int command) {
    // -1 for a missing list or an index out of its range; otherwise the command's first shared
    // slot.
    if (images == nullptr || index < 0 || index >= images->Count()) return -1;
    SharedState& shared = Shared();
    // The shared list takes the size of the first menu that stores into it; images of other sizes
    // are scaled to it when added.
    if (shared.allImages.IsNull()) shared.allImages = ImageList{imageWidth_, imageHeight_, {}};
    const QImage& image = images->images[static_cast<std::size_t>(index)];
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    const bool extras = IsFlatStyle() && shared.xpExtras;
    QImage faded;
    QImage shaded;
    // The faded and shaded copies are made on the face colour and then masked with it, so their
    // background turns transparent again.
    if (extras) {
        const QImage onFace = ImageOnBackground(image, shared.allImages.width, shared.allImages.height, face);
        faded = MakeFadedBitmap(onFace, face);
        shaded = MakeShadedBitmap(onFace, face, Lighten(GetSysColor(COLOR_BTNSHADOW), 0.49));
        ImageList masked{shared.allImages.width, shared.allImages.height, {}};
        masked.AddMasked(faded, face);
        masked.AddMasked(shaded, face);
        faded = masked.images.at(0);
        shaded = masked.images.at(1);
    }
    const int slot = GlobalImageOffset(shared.allImageIds, command);
    // A new command appends its image, plus the two copies with extras, once per slot in
    // allImageIds; the first of them is returned: 4 slots plus a triplet gives 7, and 4 is
    // returned.
    if (slot < 0) {
        shared.allImages.Add(image);
        shared.allImageIds.push_back(command);
        if (extras) {
            shared.allImages.Add(faded);
            shared.allImages.Add(shaded);
            shared.allImageIds.push_back(command);
            shared.allImageIds.push_back(command);
        }
        return static_cast<int>(shared.allImageIds.size()) - (extras ? 3 : 1);
    }
    // A known command's image is replaced in place, so every item showing that slot changes; the
    // copies only when the slot was stored as a triplet.
    const std::size_t k = static_cast<std::size_t>(slot);
    shared.allImages.images[k] = image.scaled(shared.allImages.width, shared.allImages.height).convertToFormat(QImage::Format_ARGB32);
    if (extras && HasImageTriplet(shared.allImageIds, slot)) {
        shared.allImages.images[k + 1] = faded;
        shared.allImages.images[k + 2] = shaded;
    }
    return slot;
}

bool VeskMenu::AppendItem(const std::string& text, unsigned flags, int id, int iconResource) {
    return AddItem(-1, text, flags, id, iconResource);
}

// The item gets a private one-image copy kept out of the shared list; when the copy fails the item
// is still added, without an image.
bool VeskMenu::AppendItem(const std::string& text, unsigned flags, int id, const ImageList* images, int offset) {
    if (!AddItem(-1, text, flags, id, -1)) return false;
    VeskMenuItem& record = *items_.back();
    record.imageList = std::make_unique<ImageList>();
    if (DuplicateImage(images, offset, record.imageList.get())) record.imageIndex = 0;
    else record.imageList.reset();
    return true;
}

bool VeskMenu::InsertItem(int position, const std::string& text, unsigned flags, int id, int iconResource) {
    // Without MF_BYPOSITION, position is a command: the item goes before the first item with it,
    // in whichever menu or nested popup holds it.
    if (flags & MF_BYPOSITION) return AddItem(position, text, flags, id, iconResource);
    int found = 0;
    VeskMenu* owner = FindMenuOption(position, found);
    return owner != nullptr && owner->AddItem(found, text, flags, id, iconResource);
}

bool VeskMenu::InsertItem(int position, const std::string& text, unsigned flags, int id, const ImageList* images,
                          int offset) {
    if (!InsertItem(position, text, flags, id, -1)) return false;
    if (VeskMenuItem* record = FindItemRecord(id)) record->globalImage = AddToGlobalImageList(images, offset, id);
    return true;
}

// Updates every non-popup, non-separator record with the command, here and in all nested popups.
// Null text, negative globalImage or negative iconResource each keep the old value; a shared slot
// replaces any private copy. Matches lose MF_BYPOSITION, gain MF_OWNERDRAW and get their actions
// refreshed. True when any matched.
bool VeskMenu::ModifyRecords(const char* text, int id, int globalImage, int iconResource) {
    bool any = false;
    const auto visit = [&](auto& self, VeskMenu& menu) -> void {
        for (std::size_t i = 0; i < menu.items_.size(); ++i) {
            VeskMenuItem& record = *menu.items_[i];
            if ((record.flags & (MF_POPUP | MF_SEPARATOR)) == 0 && record.commandId == id) {
                if (text != nullptr) record.text = text;
                if (globalImage >= 0) {
                    record.globalImage = globalImage;
                    record.imageIndex = -1;
                    record.imageList.reset();
                }
                if (iconResource >= 0) record.iconResource = iconResource;
                record.flags = (record.flags | MF_OWNERDRAW) & ~MF_BYPOSITION;
                if (QAction* action = menu.ActionAt(static_cast<int>(i))) menu.ApplyRecord(action, record);
                any = true;
            }
        }
        for (const auto& popup : menu.subMenus_) self(self, *popup);
    };
    visit(visit, *this);
    return any;
}

bool VeskMenu::ModifyItem(const char* text, int id, int iconResource) {
    const int globalImage = iconResource >= 0 ? AddToolBarImage(iconResource, id) : -1;
    return ModifyRecords(text, id, globalImage, iconResource);
}

bool VeskMenu::ModifyItem(const char* text, int id, const ImageList* images, int offset) {
    return ModifyRecords(text, id, AddToGlobalImageList(images, offset, id), -1);
}

bool VeskMenu::ModifyItem(const char* text, int id, const QImage& bitmap) {
    ImageList images{bitmap.width(), bitmap.height(), {}};
    // A null bitmap, or one that cannot be masked, still updates the text.
    if (bitmap.isNull() || !images.AddMasked(bitmap, imageBackgroundSet_ ? imageBackground_ : GetSysColor(COLOR_3DFACE))) {
        return ModifyRecords(text, id, -1, -1);
    }
    return ModifyRecords(text, id, AddToGlobalImageList(&images, 0, id), -1);
}

bool VeskMenu::ModifyItemWithColor(const char* text, int id, COLORREF fill, COLORREF border, int hatch,
                                   QSize imageSize) {
    // The swatch is the menu image size less 2 each way, capped at imageSize and centred in it: a
    // 16x16 menu image and imageSize give 14x14.
    const QImage swatch = ColorBitmap(QSize(imageWidth_ - 2, imageHeight_ - 2).boundedTo(imageSize), imageSize,
                                      fill, border, hatch);
    ImageList images{swatch.width(), swatch.height(), {}};
    images.Add(swatch);
    return ModifyRecords(text, id, AddToGlobalImageList(&images, 0, id), -1);
}

bool VeskMenu::ModifyItemByText(const std::string& oldText, const std::string& newText, int iconResource) {
    // Only this menu's own items, compared by exact text, tab part and ampersands included; every
    // item with that record's command is then modified.
    VeskMenuItem* record = FindRecordByText(oldText);
    if (record == nullptr) return false;
    return ModifyItem(newText.c_str(), record->commandId, iconResource);
}

VeskMenu* VeskMenu::AppendPopup(const std::string& text) {
    auto popup = std::make_unique<VeskMenu>();
    popup->checkImages_ = checkImages_;
    popup->selectCheckId_ = selectCheckId_;
    popup->unselectCheckId_ = unselectCheckId_;
    VeskMenu* result = popup.get();
    // Pushed before AddItem, which looks the handle up in subMenus_, and popped if it fails. The
    // returned pointer is owned by this menu.
    subMenus_.push_back(std::move(popup));
    if (!AddItem(-1, text, MF_POPUP, result->Handle(), -1)) {
        subMenus_.pop_back();
        return nullptr;
    }
    return result;
}

bool VeskMenu::RemoveAt(int position) {
    QAction* action = ActionAt(position);
    // False when the position has no action or record. A popup's handle is unregistered and its
    // items removed from the last down, unregistering nested popups, before its action and child
    // go.
    if (action == nullptr || position >= static_cast<int>(items_.size())) return false;
    if (action->menu() != nullptr) {
        for (auto it = subMenus_.begin(); it != subMenus_.end(); ++it) {
            if ((*it)->menu_.get() == action->menu()) {
                Shared().allSubMenus.erase((*it)->Handle());
                while ((*it)->ItemCount() > 0) (*it)->RemoveAt((*it)->ItemCount() - 1);
                menu_->removeAction(action);
                delete action;
                subMenus_.erase(it);
                break;
            }
        }
    } else {
        menu_->removeAction(action);
        delete action;
    }
    // The record goes with its item, a titled separator's too: a record left behind would
    // stand at the position of the next item, and its text would still be found.
    items_.erase(items_.begin() + position);
    return true;
}

bool VeskMenu::RemoveByPositionOrCommand(int position, unsigned flags) {
    if (flags & MF_BYPOSITION) return RemoveAt(position);
    int found = 0;
    VeskMenu* owner = FindMenuOption(position, found);
    return owner != nullptr && owner->RemoveAt(found);
}

bool VeskMenu::RemoveByText(const std::string& text, int option) {
    int position = -1;
    if (FindRecordByText(text, &position) == nullptr) return false;
    // The items before it go too, as far as there are any.
    const int before = option == 1 || option == 2 ? 1 : option == 3 ? 2 : 0;
    const int first = std::max(0, position - before);
    for (int i = position; i >= first; --i) RemoveAt(i);
    return true;
}

bool VeskMenu::RemoveMenu(int position, unsigned flags) { return RemoveByPositionOrCommand(position, flags); }
bool VeskMenu::DeleteMenu(int position, unsigned flags) { return RemoveByPositionOrCommand(position, flags); }
bool VeskMenu::RemoveMenu(const std::string& text, int option) { return RemoveByText(text, option); }
bool VeskMenu::DeleteMenu(const std::string& text, int option) { return RemoveByText(text, option); }

// By position only this menu is read; by command the search goes into nested popups, first match
// in item order. The const_cast serves a search that only reads.
bool VeskMenu::GetMenuText(int id, std::string& text, unsigned flags) const {
    if (flags & MF_BYPOSITION) {
        if (id < 0 || id >= static_cast<int>(items_.size())) return false;
        text = items_[static_cast<std::size_t>(id)]->text;
        return true;
    }
    const VeskMenuItem* record = const_cast<VeskMenu*>(this)->FindItemRecord(id);
    if (record == nullptr) return false;
    text = record->text;
    return true;
}

// By position only that item changes; by command every matching item changes, with the flag
// updates of ModifyRecords.
bool VeskMenu::SetMenuText(int id, const std::string& text, unsigned flags) {
    if (flags & MF_BYPOSITION) {
        if (id < 0 || id >= static_cast<int>(items_.size())) return false;
        items_[static_cast<std::size_t>(id)]->text = text;
        if (QAction* action = ActionAt(id)) action->setText(ToQString(text));
        return true;
    }
    return ModifyRecords(text.c_str(), id, -1, -1);
}

VeskMenu* VeskMenu::GetSubMenu(const std::string& text) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if ((items_[i]->flags & MF_POPUP) && items_[i]->text == text) return SubMenuAt(static_cast<int>(i));
    }
    return nullptr;
}

VeskMenu* VeskMenu::GetSubVeskMenu(const std::string& text) { return GetSubMenu(text); }

// Plain items of this menu only, not popups or nested items; -1 when none.
int VeskMenu::GetMenuPosition(const std::string& text) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if ((items_[i]->flags & MF_POPUP) == 0 && items_[i]->text == text) return static_cast<int>(i);
    }
    return -1;
}

// Depth-first in item order, each popup searched before the items after it, so the first match
// wins. position gets the index within the returned menu and stays unchanged when nothing matches.
VeskMenu* VeskMenu::FindMenuOption(int id, int& position) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const VeskMenuItem& record = *items_[i];
        if ((record.flags & (MF_POPUP | MF_SEPARATOR)) == 0 && record.commandId == id) {
            position = static_cast<int>(i);
            return this;
        }
        if (record.flags & MF_POPUP) {
            if (VeskMenu* popup = SubMenuAt(static_cast<int>(i))) {
                if (VeskMenu* found = popup->FindMenuOption(id, position)) return found;
            }
        }
    }
    return nullptr;
}

VeskMenuItem* VeskMenu::FindItemRecord(int id) {
    int position = 0;
    VeskMenu* owner = FindMenuOption(id, position);
    return owner != nullptr ? owner->items_[static_cast<std::size_t>(position)].get() : nullptr;
}

// Any item of this menu, popups and separators included.
VeskMenuItem* VeskMenu::FindRecordByText(const std::string& text, int* position) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->text == text) {
            if (position) *position = static_cast<int>(i);
            return items_[i].get();
        }
    }
    return nullptr;
}

// Rebuilds items_ in the QMenu's action order after actions were changed through the QMenu
// directly. Each action claims the first unclaimed record of its kind: a popup by its child's
// handle, a separator any separator record, a plain item by its commandId property. Unmatched
// actions get new records, unclaimed records are dropped, and every action is relinked, so none
// points at a dropped record.
void VeskMenu::SynchronizeMenu() {
    if (!menu_) return;
    for (const auto& record : items_) record->synced = false;
    std::vector<std::unique_ptr<VeskMenuItem>> ordered;
    const auto take = [this](auto match) -> std::unique_ptr<VeskMenuItem> {
        for (auto& record : items_) {
            // take moves the record out and leaves a null, so the null test and synced keep a
            // record from being claimed twice.
            if (record && !record->synced && match(*record)) {
                record->synced = true;
                return std::move(record);
            }
        }
        return nullptr;
    };
    for (QAction* action : menu_->actions()) {
        std::unique_ptr<VeskMenuItem> record;
        if (action->menu() != nullptr) {
            int handle = 0;
            for (const auto& popup : subMenus_) {
                // A submenu that is not one of this menu's children gives handle 0.
                if (popup->menu_.get() == action->menu()) handle = popup->Handle();
            }
            record = take([handle](const VeskMenuItem& r) { return (r.flags & MF_POPUP) && r.commandId == handle; });
            if (!record) {
                record = std::make_unique<VeskMenuItem>();
                record->flags = MF_POPUP | MF_OWNERDRAW | MF_BYPOSITION;
                record->commandId = handle;
            }
        } else if (action->isSeparator()) {
            record = take([](const VeskMenuItem& r) { return (r.flags & MF_SEPARATOR) != 0; });
            if (!record) {
                record = std::make_unique<VeskMenuItem>();
                record->flags = MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW;
            }
        } else {
            const int id = action->property("commandId").toInt();
            record = take([id](const VeskMenuItem& r) { return (r.flags & (MF_POPUP | MF_SEPARATOR)) == 0 && r.commandId == id; });
            if (!record) {
                record = std::make_unique<VeskMenuItem>();
                record->commandId = id;
                record->flags = MF_OWNERDRAW;
            }
        }
        // The action's text replaces the record's unless it is empty.
        if (!action->isSeparator() && !action->text().isEmpty()) record->text = FromQString(action->text());
        record->synced = true;
        ApplyRecord(action, *record);
        ordered.push_back(std::move(record));
    }
    items_ = std::move(ordered);
}

void VeskMenu::UpdateMenu(VeskMenu* menu) {
    if (menu != nullptr) menu->SynchronizeMenu();
}

// ---- Menu keys ---------------------------------------------------------------------------

LRESULT VeskMenu::FindShortcutItem(unsigned key, unsigned flags, VeskMenu* menu) {
    // Zero unless a menu is given and flags holds MF_POPUP; when actions and records differ in
    // count the records are resynchronised first.
    if (menu == nullptr || (flags & MF_POPUP) == 0) return 0;
    if (menu->ItemCount() != static_cast<int>(menu->items_.size())) menu->SynchronizeMenu();
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (std::size_t i = 0; i < menu->items_.size(); ++i) {
        const std::string& text = menu->items_[i]->text;
        // A mnemonic is the character after a single ampersand, "&&" being a literal; the first
        // item in order whose mnemonic matches the uppercased key wins.
        for (std::size_t c = 0; c + 1 < text.size(); ++c) {
            if (text[c] != '&') continue;
            if (text[c + 1] == '&') {  // a literal ampersand
                ++c;
                continue;
            }
            if (std::toupper(static_cast<unsigned char>(text[c + 1])) == wanted) {
                return MakeMenuCharResult(static_cast<int>(i), MNC_SELECT);
            }
        }
    }
    return 0;
}

// ---- Measuring and drawing ---------------------------------------------------------------

QSize VeskMenu::MeasureItem(const VeskMenuItem& record) const {
    const bool flat = IsFlatStyle();
    // Gap between image and text: 7 pixels flat with extras, 4 otherwise.
    const int gap = flat && Shared().xpExtras ? 7 : 4;
    if (record.flags & MF_SEPARATOR) {
        // Half a menu bar, or half of image plus gap when more: bar 20, image 16, gap 7 gives
        // max(10, 11) = 11. The style raises width 0 to 1.
        return QSize(0, std::max(GetSystemMetrics(SM_CYMENU) / 2, (imageHeight_ + gap) / 2));
    }
    const QFontMetrics metrics(MenuFont());
    const auto [label, accelerator] = SplitAtTab(record.text);
    QString shown = ToQString(label);
    shown.remove(u'&');
    int textWidth = metrics.horizontalAdvance(shown);
    // An accelerator adds four spaces' width and its own.
    if (!accelerator.empty()) textWidth += metrics.horizontalAdvance(u' ') * 4 + metrics.horizontalAdvance(ToQString(accelerator));
    // Flat: image, gap, text and 8; classic: text between two image widths plus 1. Flat with image
    // 16, gap 7 and text 60 gives 91, and height max(SM_CYMENU, 23).
    const int width = flat ? imageWidth_ + gap + textWidth + 8 : imageWidth_ + textWidth + imageWidth_ + 1;
    return QSize(width, std::max(GetSystemMetrics(SM_CYMENU), imageHeight_ + gap));
}

// variant 0 is the image, 1 the faded and 2 the shaded copy. A private list is preferred to the
// shared slot; empty when neither holds that variant.
QImage VeskMenu::ImageOf(const VeskMenuItem& record, int variant) const {
    if (record.imageList && record.imageIndex >= 0 && record.imageIndex + variant < record.imageList->Count()) {
        return record.imageList->images[static_cast<std::size_t>(record.imageIndex + variant)];
    }
    const SharedState& shared = Shared();
    if (record.globalImage >= 0 && record.globalImage + variant < shared.allImages.Count()) {
        return shared.allImages.images[static_cast<std::size_t>(record.globalImage + variant)];
    }
    return {};
}

// Never when extras are off; otherwise a private list of more than two images, or a shared slot
// stored as a triplet.
bool VeskMenu::HasExtras(const VeskMenuItem& record) const {
    if (!Shared().xpExtras) return false;
    if (record.imageList && record.imageIndex >= 0) return record.imageList->Count() > 2;
    return record.globalImage >= 0 && HasImageTriplet(Shared().allImageIds, record.globalImage);
}

// Empty when no check bitmaps are loaded or the matching id is not positive.
QImage VeskMenu::CheckImage(bool selected) const {
    if (!checkImages_ || checkImages_->Count() < 2) return {};
    if (selected ? selectCheckId_ <= 0 : unselectCheckId_ <= 0) return {};
    return checkImages_->images[selected ? 1 : 0];
}

// Label left and accelerator right in one area raised a pixel; with an accelerator the area ends
// imageWidth_ before the right edge. An ampersand underlines the next character and "&&" shows
// one.
void VeskMenu::DrawText(QPainter& painter, const QRect& rect, const std::string& text, const QColor& color) const {
    const auto [label, accelerator] = SplitAtTab(text);
    QRect area = rect.adjusted(0, -1, 0, -1);
    painter.save();
    painter.setFont(MenuFont());
    painter.setPen(color);
    if (!accelerator.empty()) area.setRight(area.right() - imageWidth_);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, ToQString(label));
    if (!accelerator.empty()) {
        painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                         ToQString(accelerator));
    }
    painter.restore();
}

void VeskMenu::DrawItem(QPainter& painter, const QRect& rect, const VeskMenuItem& record, MenuItemState state) const {
    // A disabled item loses its selection unless the current look allows selecting disabled items.
    if (state.disabled && !GetSelectDisabled()) state.selected = false;
    painter.save();
    // Keeps one-pixel lines and frames on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (IsFlatStyle()) DrawItemFlat(painter, rect, record, state);
    else DrawItemClassic(painter, rect, record, state);
    painter.restore();
}

void VeskMenu::DrawItemClassic(QPainter& painter, const QRect& rect, const VeskMenuItem& record,
                               MenuItemState state) const {
    const QColor background = SysQColor(COLOR_3DFACE);
    if (record.flags & MF_SEPARATOR) {
        painter.fillRect(rect, background);
        EtchedLine(painter, rect.left(), rect.right(), rect.top() + rect.height() / 2 - 1);
        return;
    }
    const QImage image = ImageOf(record, 0);
    // The check bitmap stands in only for a checked item without an image; drawnCheck is for one
    // with neither.
    const QImage checkImage = state.checked && image.isNull() ? CheckImage(state.selected) : QImage();
    const bool withImage = !image.isNull();
    const bool drawnCheck = state.checked && !withImage && checkImage.isNull();
    if (state.selected) {
        QRect fill = rect;
        // With an image or a check the highlight starts past the image frame, leaving it on the
        // face colour; otherwise the whole row is highlighted.
        if (withImage || state.checked) fill.setLeft(rect.left() + imageWidth_ + 5);
        painter.fillRect(rect, background);
        painter.fillRect(fill, SysQColor(COLOR_HIGHLIGHT));
    } else {
        painter.fillRect(rect, background);
    }
    // Centres a frame four pixels taller than the image: a 22-pixel row and a 16-pixel image give
    // dy 1; the image sits 2 pixels inside the frame.
    const int dy = std::max(0, (rect.height() - 4 - imageHeight_) / 2);
    const QRect frame(rect.left(), rect.top() + dy, imageWidth_ + 4, imageHeight_ + 4);
    const QPoint origin(rect.left() + 2, rect.top() + 2 + dy);
    if (withImage || !checkImage.isNull()) {
        const QRect inner = frame.adjusted(1, 1, -1, -1);
        FrameRect(painter, inner, background);
        if (!checkImage.isNull()) {
            painter.fillRect(inner, background);
            painter.drawImage(origin, checkImage);
        } else if (state.disabled) {
            if (disabledOldStyle_) DrawDisabledMono(painter, origin.x(), origin.y(), image, GetSysColor(COLOR_3DFACE));
            else DrawDisabledEmbossed(painter, origin.x(), origin.y(), image, GetSysColor(COLOR_3DFACE));
        } else if (state.selected) {
            painter.fillRect(inner, background);
            // Selected: sunken frame when checked, raised otherwise.
            if (state.checked) Draw3dRect(painter, frame, SysQColor(COLOR_BTNSHADOW), SysQColor(COLOR_BTNHIGHLIGHT));
            else Draw3dRect(painter, frame, SysQColor(COLOR_BTNHIGHLIGHT), SysQColor(COLOR_BTNSHADOW));
            painter.drawImage(origin, image);
        } else {
            if (state.checked) {
                // Checked but not selected: face colour lightened by 0.6 in a sunken frame.
                painter.fillRect(inner, ToQColor(Lighten(GetSysColor(COLOR_3DFACE), 0.6)));
                Draw3dRect(painter, frame, SysQColor(COLOR_BTNSHADOW), SysQColor(COLOR_BTNHIGHLIGHT));
            }
            painter.drawImage(origin, image);
        }
    }
    if (drawnCheck) {
        const QRect cell(rect.left() + 1, rect.top() + 2 + dy, imageWidth_, imageHeight_);
        DrawClassicCheck(painter, cell, state.selected, state.radio, true);
    }
    const QRect textRect(rect.left() + imageWidth_ + 9, rect.top(), rect.width() - imageWidth_ - 9, rect.height());
    if (!state.disabled) {
        DrawText(painter, textRect, record.text, SysQColor(state.selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    } else if (!state.selected) {
        DrawText(painter, textRect.translated(1, 1), record.text, SysQColor(COLOR_BTNHIGHLIGHT));
        DrawText(painter, textRect, record.text, SysQColor(COLOR_GRAYTEXT));
    } else {
        DrawText(painter, textRect, record.text, background);
    }
}

void VeskMenu::DrawItemFlat(QPainter& target, const QRect& rect, const VeskMenuItem& record, MenuItemState state) const {
    // A disabled item is drawn off screen and copied at once.
    std::optional<MenuMemoryDC> offScreen;
    // The memory context copies its picture to the target when offScreen is destroyed at the end
    // of this function, the separator's early return included.
    if (state.disabled) offScreen.emplace(target, rect);
    QPainter& painter = offScreen ? offScreen->Painter() : target;

    const int gap = Shared().xpExtras ? 7 : 4;
    // The image column, in the face colour; the rest of the row takes the window colour.
    const int column = imageWidth_ + gap;
    const COLORREF columnColor = GetSysColor(COLOR_3DFACE);  // the themed look: not lightened
    const QColor field = SysQColor(COLOR_WINDOW);
    const QRect columnRect(rect.left(), rect.top(), column, rect.height());
    if (record.flags & MF_SEPARATOR) {
        painter.fillRect(rect, field);
        painter.fillRect(columnRect, ToQColor(columnColor));
        // The line starts a gap past the column.
        EtchedLine(painter, rect.left() + column + gap, rect.right(), rect.top() + rect.height() / 2 - 1);
        return;
    }
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Highlight lightened by 0.7, framed in full highlight across the whole row, column included.
    const QColor selection = ToQColor(Lighten(highlight, 0.7));
    if (state.selected) {
        painter.fillRect(rect, selection);
        FrameRect(painter, rect, ToQColor(highlight));
    } else {
        painter.fillRect(rect, field);
        painter.fillRect(columnRect, ToQColor(columnColor));
    }
    // Rounds half up: a 23-pixel row or column with a 16-pixel image gives 3.5, so 4.
    const int dy = std::max(0, static_cast<int>(std::floor((rect.height() - imageHeight_) / 2.0 + 0.5)));
    const int dx = std::max(0, static_cast<int>(std::floor((column - imageWidth_) / 2.0 + 0.5)));
    // The image column inset by one pixel each side.
    const QRect cell(rect.left() + 1, rect.top() + 1, column - 2, rect.height() - 2);
    QPoint origin(rect.left() + dx, rect.top() + dy);
    const QImage image = ImageOf(record, 0);
    const QImage checkImage = state.checked && image.isNull() ? CheckImage(state.selected) : QImage();
    const bool extras = !image.isNull() && HasExtras(record);
    if (!checkImage.isNull()) {
        painter.fillRect(cell, ToQColor(columnColor));
        painter.drawImage(origin, checkImage);
    } else if (!image.isNull() && state.disabled) {
        // Embossed over what lies beneath: the selection colour when selected, the column colour
        // otherwise.
        DrawDisabledEmbossed(painter, origin.x(), origin.y(), image,
                             state.selected ? FromQColor(selection) : columnColor);
        if (state.selected) FrameRect(painter, cell, ToQColor(highlight));
    } else if (!image.isNull() && state.selected) {
        painter.fillRect(cell, selection);
        // A checked image sits one pixel up and left in a framed cell; with extras the shaded copy
        // goes one pixel down and right under the image one up and left, a shadow two pixels off.
        if (state.checked) {
            FrameRect(painter, cell, ToQColor(highlight));
            painter.drawImage(origin - QPoint(1, 1), image);
        } else if (extras) {
            painter.drawImage(origin + QPoint(1, 1), ImageOf(record, 2));
            painter.drawImage(origin - QPoint(1, 1), image);
        } else {
            painter.drawImage(origin, image);
        }
    } else if (!image.isNull()) {
        // Checked: pale highlight, lightened by 0.85, framed, image one pixel up and left;
        // unchecked shows the faded copy when there is one.
        if (state.checked) {
            painter.fillRect(cell, ToQColor(Lighten(highlight, 0.85)));
            FrameRect(painter, cell, ToQColor(highlight));
            painter.drawImage(origin - QPoint(1, 1), image);
        } else {
            painter.fillRect(cell, ToQColor(columnColor));
            painter.drawImage(origin, extras ? ImageOf(record, 1) : image);
        }
    } else if (state.checked) {
        // A checked item without any image gets the drawn check or radio dot in a 16x16 cell at
        // the image origin.
        DrawFlatCheck(painter, QRect(origin, QSize(16, 16)), state.radio, highlight);
    }
    // Text starts 8 pixels past the column, grey when disabled, without the classic look's emboss.
    const QRect textRect(rect.left() + column + 8, rect.top(), rect.width() - column - 8, rect.height());
    DrawText(painter, textRect, record.text, SysQColor(state.disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
}

}  // namespace kelvara
