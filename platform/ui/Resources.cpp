/*
 * Answers requests for resource data by type and name, and builds images and menus from the
 * built-in definitions. LoadResourceData looks first in a registry of providers added at run time,
 * guarded by one mutex, so a registration overrides a built-in of the same type and name. Failing
 * that, numbered types go to LoadBuiltIn, which encodes string, menu, toolbar, accelerator and
 * dialog definitions into little-endian binary layouts or reads a file compiled into the Qt
 * resources. Bitmaps and icons are rendered from those files as SVG at the requested size.
 */
#include "platform/ui/Resources.h"

#include "platform/Text.h"
#include "platform/qt/QtText.h"
#include "platform/ui/SystemColors.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>
#include <vector>

namespace kelvara {

using namespace resources;

namespace {

// One registration; its provider is called on every load of the pair, so the data can differ from
// one load to the next.
struct RegisteredResource {
    ResourceId type;
    ResourceId name;
    ResourceProvider provider;
};

// Function-local statics are constructed on their first call, so the registry exists before any
// static initialiser that registers needs it.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<RegisteredResource>& Registered() {
    static std::vector<RegisteredResource> registered;
    return registered;
}

// Little-endian writers of the binary layouts.
void PutWord(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void PutDword(std::string& out, std::uint32_t value) {
    PutWord(out, static_cast<std::uint16_t>(value & 0xFFFF));
    PutWord(out, static_cast<std::uint16_t>(value >> 16));
}

// The text is converted to UTF-16 and each code unit is written as a word, then a zero word ends
// it; a character outside the basic plane takes two words.
void PutWideText(std::string& out, const std::string& text) {
    for (const QChar unit : ToQString(text)) PutWord(out, unit.unicode());
    PutWord(out, 0);
}

// Writes the items of one level in order, and only the last carries MF_END, marking where the
// level ends. An item with children gets MF_POPUP and no id word, and its children follow its
// text, written by the same function.
void EncodeMenuItems(std::string& out, const std::vector<MenuItemDefinition>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItemDefinition& item = items[i];
        std::uint16_t flags = item.flags;
        if (!item.items.empty()) flags |= MF_POPUP;
        if (i + 1 == items.size()) flags |= MF_END;
        PutWord(out, flags);
        if (item.items.empty()) PutWord(out, static_cast<std::uint16_t>(item.id));
        PutWideText(out, item.text);
        if (!item.items.empty()) EncodeMenuItems(out, item.items);
    }
}

// A string block holds the 16 strings whose ids share id / 16, each as a length and UTF-16.
std::optional<std::string> EncodeStringBlock(int block) {
    // Block 1 covers ids 0 to 15 and block 2 ids 16 to 31, so a block of 0 or less has no ids.
    // Each absent id is written as a zero length; lengths count UTF-16 units, and no terminator
    // follows. A block with no defined id gives no data, so HasResource is false for it.
    if (block < 1) return std::nullopt;
    std::string out;
    bool any = false;
    for (int id = (block - 1) * 16; id < block * 16; ++id) {
        const auto found = Strings().find(id);
        if (found == Strings().end()) {
            PutWord(out, 0);
            continue;
        }
        any = true;
        const QString text = ToQString(found->second);
        PutWord(out, static_cast<std::uint16_t>(text.size()));
        for (const QChar unit : text) PutWord(out, unit.unicode());
    }
    return any ? std::optional<std::string>(out) : std::nullopt;
}

// A dialog template without controls: each window lays its controls out itself.
std::string EncodeDialogTemplate(const DialogDefinition& dialog) {
    constexpr std::uint32_t kPopupCaptionSysMenuSetFont = 0x80C80040;
    std::string out;
    // Only the size and the caption vary, so every built dialog starts with no controls and the
    // same font at 8 points; width and height are cut to 16 bits.
    PutDword(out, kPopupCaptionSysMenuSetFont);
    PutDword(out, 0);
    PutWord(out, 0);  // controls
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, static_cast<std::uint16_t>(dialog.width));
    PutWord(out, static_cast<std::uint16_t>(dialog.height));
    PutWord(out, 0);  // no menu
    PutWord(out, 0);  // the standard dialog class
    PutWideText(out, dialog.caption);
    PutWord(out, 8);
    PutWideText(out, "MS Sans Serif");
    return out;
}

// A linear search; the first file with both the type and the id wins.
const FileDefinition* FindFile(int type, int id) {
    for (const FileDefinition& file : Files()) {
        if (file.type == type && file.id == id) return &file;
    }
    return nullptr;
}

std::optional<std::string> ReadCompiledFile(const FileDefinition& file) {
    // Files are looked up under the :/kelvara/ prefix of the compiled-in resources; a file that
    // cannot be opened gives no data rather than an empty string.
    QFile source(QStringLiteral(":/kelvara/") + QString::fromStdString(file.path));
    if (!source.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = source.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::string> LoadBuiltIn(int type, const ResourceId& name) {
    // Built-ins have numbers only, so a named resource exists only if it was registered.
    if (!name.IsNumber()) return std::nullopt;
    const int id = name.Number();
    switch (type) {
    case RT_STRING: return EncodeStringBlock(id);
    case RT_MENU:
        if (const auto menu = FindMenuDefinition(id)) return EncodeMenuTemplate(*menu);
        return std::nullopt;
    case RT_TOOLBAR:
        for (const ToolbarDefinition& toolbar : Toolbars()) {
            if (toolbar.id == id) return EncodeToolbarResource(toolbar);
        }
        return std::nullopt;
    case RT_ACCELERATOR:
        for (const AcceleratorTableDefinition& table : AcceleratorTables()) {
            if (table.id == id) return EncodeAcceleratorTable(table);
        }
        return std::nullopt;
    case RT_DIALOG:
        if (const auto dialog = FindDialogDefinition(id)) return EncodeDialogTemplate(*dialog);
        return std::nullopt;
    default:
        // Any other numbered type is looked up among the files and returned as raw bytes.
        if (const FileDefinition* file = FindFile(type, id)) return ReadCompiledFile(*file);
        return std::nullopt;
    }
}

// Returns a null image when the file cannot be read or does not load as SVG.
QImage RenderPicture(const FileDefinition& file, int width, int height, std::optional<QColor> key) {
    QSvgRenderer renderer;
    const std::optional<std::string> bytes = ReadCompiledFile(file);
    if (!bytes || !renderer.load(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())))) return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The background is filled first, so whatever the drawing leaves uncovered shows the key
    // colour, or stays transparent without one; with a key, the result is converted to RGB32 and
    // loses its alpha.
    image.fill(key ? *key : QColor(Qt::transparent));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return key ? image.convertToFormat(QImage::Format_RGB32) : image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

std::optional<std::string> LoadResourceData(const ResourceId& type, const ResourceId& name, int language) {
    // Only the English (US) language has resources; any other gives no data.
    if (language != kEnglishUs) return std::nullopt;
    {
        // The mutex is not recursive and is held while the provider runs, so a provider must not
        // call RegisterResource, UnregisterResource, RegisteredResources or LoadResourceData for a
        // registered pair.
        std::lock_guard lock(RegistryMutex());
        for (const RegisteredResource& resource : Registered()) {
            if (resource.type == type && resource.name == name) return resource.provider();
        }
    }
    if (!type.IsNumber()) return std::nullopt;
    return LoadBuiltIn(type.Number(), name);
}

bool HasResource(const ResourceId& type, const ResourceId& name) {
    // Builds the whole data to answer, so it runs a registered provider; an accelerator table with
    // no entries encodes to an empty string and still counts as present.
    return LoadResourceData(type, name).has_value();
}

ResourceProvider RegisterResource(const ResourceId& type, const ResourceId& name, ResourceProvider provider) {
    // An empty provider removes the pair instead. Replacing returns the previous provider so the
    // caller can restore it later; a new pair returns an empty one.
    if (!provider) return UnregisterResource(type, name);
    std::lock_guard lock(RegistryMutex());
    for (RegisteredResource& resource : Registered()) {
        if (resource.type == type && resource.name == name) return std::exchange(resource.provider, std::move(provider));
    }
    Registered().push_back({type, name, std::move(provider)});
    return {};
}

// Returns the removed provider, or an empty one when the pair was not registered.
ResourceProvider UnregisterResource(const ResourceId& type, const ResourceId& name) {
    std::lock_guard lock(RegistryMutex());
    std::vector<RegisteredResource>& registered = Registered();
    for (auto resource = registered.begin(); resource != registered.end(); ++resource) {
        if (resource->type == type && resource->name == name) {
            ResourceProvider removed = std::move(resource->provider);
            registered.erase(resource);
            return removed;
        }
    }
    return {};
}

std::vector<std::pair<ResourceId, ResourceId>> RegisteredResources() {
    // A copy taken under the lock, so callers can iterate over it without holding the mutex.
    std::lock_guard lock(RegistryMutex());
    std::vector<std::pair<ResourceId, ResourceId>> pairs;
    for (const RegisteredResource& resource : Registered()) pairs.emplace_back(resource.type, resource.name);
    return pairs;
}

// Reads the string table directly, bypassing the registry; an undefined id and an empty string
// both give an empty result.
std::string LoadStringResource(int id) {
    const auto found = Strings().find(id);
    return found == Strings().end() ? std::string() : found->second;
}

// Goes through LoadResourceData, so a registered HTML resource overrides a built-in one; when none
// is found the result is an empty string.
std::string LoadHtmlResource(int id) { return LoadResourceData(RT_HTML, id).value_or(std::string()); }

QImage LoadBitmapResource(int id) {
    const FileDefinition* file = FindFile(RT_BITMAP, id);
    if (file == nullptr) return {};
    // A bitmap has no alpha: what is transparent in the drawing takes the key colour.
    const QColor key = file->key == ImageKey::Face ? SysQColor(COLOR_3DFACE) : QColor(Qt::white);
    // The picture is drawn at the width and height given in its definition.
    return RenderPicture(*file, file->width, file->height, key);
}

QImage LoadIconImage(int id, int size) {
    const FileDefinition* file = FindFile(RT_GROUP_ICON, id);
    if (file == nullptr || size <= 0) return {};
    return RenderPicture(*file, size, size, std::nullopt);
}

QIcon LoadIconResource(int id) {
    QIcon icon;
    // All three sizes must render; a single failure makes the whole icon null rather than partial.
    for (const int size : {16, 32, 48}) {
        const QImage image = LoadIconImage(id, size);
        if (image.isNull()) return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

std::string EncodeMenuTemplate(const MenuDefinition& menu) {
    std::string out;
    // The header is two zero words, followed by the items as EncodeMenuItems writes them.
    PutWord(out, 0);  // version
    PutWord(out, 0);  // header size
    EncodeMenuItems(out, menu.items);
    return out;
}

std::string EncodeToolbarResource(const ToolbarDefinition& toolbar) {
    std::string out;
    // Version word 1, the button width and height, the command count, then one word per command;
    // each value is cut to 16 bits.
    PutWord(out, 1);
    PutWord(out, static_cast<std::uint16_t>(toolbar.width));
    PutWord(out, static_cast<std::uint16_t>(toolbar.height));
    PutWord(out, static_cast<std::uint16_t>(toolbar.commands.size()));
    for (const int command : toolbar.commands) PutWord(out, static_cast<std::uint16_t>(command));
    return out;
}

std::string EncodeAcceleratorTable(const AcceleratorTableDefinition& table) {
    // Each entry is four words: flags, key, command and a zero word; 0x80 is added to the flags of
    // the last entry only, and an empty table encodes to nothing.
    constexpr std::uint16_t kLastEntry = 0x80;
    std::string out;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const AcceleratorDefinition& entry = table.entries[i];
        PutWord(out, static_cast<std::uint16_t>(entry.flags | (i + 1 == table.entries.size() ? kLastEntry : 0)));
        PutWord(out, entry.key);
        PutWord(out, static_cast<std::uint16_t>(entry.command));
        PutWord(out, 0);
    }
    return out;
}

std::optional<MenuDefinition> FindMenuDefinition(int id) {
    // Returns a copy of the first definition with the id.
    for (const MenuDefinition& menu : Menus()) {
        if (menu.id == id) return menu;
    }
    return std::nullopt;
}

std::optional<DialogDefinition> FindDialogDefinition(int id) {
    for (const DialogDefinition& dialog : Dialogs()) {
        if (dialog.id == id) return dialog;
    }
    return std::nullopt;
}

// Submenus are parented to this menu, so they are destroyed with it. An item with no id and no
// text becomes a separator. Other items become actions carrying their id in the commandId
// property, disabled when MF_GRAYED is set and checkable only when MF_CHECKED is.
QMenu* CreateMenuFromDefinition(const MenuItemDefinition& popup, QWidget* parent) {
    auto* menu = new QMenu(ToQString(popup.text), parent);
    for (const MenuItemDefinition& item : popup.items) {
        if (!item.items.empty()) {
            menu->addMenu(CreateMenuFromDefinition(item, menu));
        } else if (item.id == 0 && item.text.empty()) {
            menu->addSeparator();
        } else {
            QAction* action = menu->addAction(ToQString(item.text));
            action->setProperty("commandId", item.id);
            action->setEnabled((item.flags & MF_GRAYED) == 0);
            if (item.flags & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
    }
    return menu;
}

}  // namespace kelvara
