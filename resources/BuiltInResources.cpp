/*
 * Defines the program's built-in resource tables as function-local statics. Each table is built on
 * its first call and returned by reference from then on. Command, Separator and Popup build the
 * menu items. Files joins the pictures listed in the compiled-in artwork index with one fixed HTML
 * page. Ids tie the tables together: toolbar 130's commands have their texts in Strings, and
 * accelerator table 128 gives keys to the commands of menu 128.
 */
#include "resources/BuiltInResources.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace kelvara::resources {
namespace {

// A command has no flags and no subitems; a separator leaves every field at its default, so id 0
// and empty text; a popup has id 0 and carries its items.
MenuItemDefinition Command(std::string text, int id) { return {std::move(text), id, 0, {}}; }
MenuItemDefinition Separator() { return {}; }
MenuItemDefinition Popup(std::string text, std::vector<MenuItemDefinition> items) {
    return {std::move(text), 0, 0, std::move(items)};
}

// "INDEX.txt" of the artwork: one picture a line, "<file> <kind> <id> <W>x<H> <key> <what>".
std::vector<FileDefinition> ReadArtIndex() {
    std::vector<FileDefinition> files;
    QFile index(QStringLiteral(":/kelvara/art/INDEX.txt"));
    // An index that cannot be opened gives no artwork and no error; Files then holds only the HTML
    // page.
    if (!index.open(QIODevice::ReadOnly)) return files;
    while (!index.atEnd()) {
        // simplified() trims the line and turns each run of whitespace into one space, so
        // splitting on a single space yields the fields; a blank line becomes one empty field and
        // fails the count check.
        const QStringList fields = QString::fromUtf8(index.readLine()).simplified().split(u' ');
        // Needs the first five fields; the description after them is never read. A line whose file
        // field starts with '#' is a comment.
        if (fields.size() < 5 || fields[0].startsWith(u'#')) continue;
        const QStringList size = fields[3].split(u'x');
        FileDefinition file;
        // Every kind other than "icon" becomes a bitmap.
        file.type = fields[1] == u"icon" ? RT_GROUP_ICON : RT_BITMAP;  // "bitmap", "toolbar"
        file.id = fields[2].toInt();
        file.path = "art/" + fields[0].toStdString();
        // For "48x32" the parts are "48" and "32". A size without 'x' leaves height 0, because
        // value(1) is empty and converts to 0, so the line is dropped below.
        file.width = size.value(0).toInt();
        file.height = size.value(1).toInt();
        // Any key word other than "white" or "face" means no key.
        file.key = fields[4] == u"white" ? ImageKey::White
                   : fields[4] == u"face" ? ImageKey::Face
                                          : ImageKey::None;
        // An id, width or height that failed to parse converts to 0, so its line adds nothing.
        if (file.id > 0 && file.width > 0 && file.height > 0) files.push_back(std::move(file));
    }
    return files;
}

}  // namespace

const std::map<int, std::string>& Strings() {
    static const std::map<int, std::string> strings = {
        {57344, "Kelvara"},
        {128, "Kelvara\n\nLumo\n\n\nLumo.Document\nLumo Document"},
        // Toolbar 130 and the browser's menu: status text, then tool tip.
        {32773, "Zoom In\nZoom In"},
        {32774, "Zoom Out\nZoom Out"},
        {32789, "Show or Hide Details\nShow or Hide Details"},
        {32783, "Select Mode ON\nSelect Mode ON"},
        {32775, "Select All\nSelect All"},
        {32781, "Unselect All\nUnselect All"},
        {32780, "Resize Selected\nResize Selected"},
    };
    return strings;
}

const std::vector<MenuDefinition>& Menus() {
    static const std::vector<MenuDefinition> menus = {
        // The frame's menu; the frame removes it before it is shown, its accelerators stay.
        {128,
         {Popup("&File", {Command("&New\tCtrl+N", 57600), Command("&Open...\tCtrl+O", 57601),
                          Command("&Save\tCtrl+S", 57603), Separator(),
                          Command("&Print...\tCtrl+P", 57607), Separator(), Command("E&xit", 57665)}),
          Popup("&Edit", {Command("&Undo\tCtrl+Z", 57643), Separator(), Command("Cu&t\tCtrl+X", 57635),
                          Command("&Copy\tCtrl+C", 57634), Command("&Paste\tCtrl+V", 57637)}),
          Popup("&Help", {Command("&About Kelvara...", 57664)})}},
        // The folder tree's context menu.
        {144,
         {Popup("Folder", {Command("Open Folder...", 32792), Command("Search Folder...", 32793), Separator(),
                           Command("New Folder...", 32771), Command("Refresh", 32772)})}},
        // The thumbnail browser's context menu.
        {179,
         {Popup("Photos", {Command("Resize Selected Only", 32784), Command("Resize All", 32785), Separator(),
                           Command("Select All", 32787), Command("Unselect All", 32786), Separator(),
                           Command("Properties...", 32794), Command("Preview...", 32796),
                           Command("Print...", 32795)})}},
    };
    return menus;
}

const std::vector<ToolbarDefinition>& Toolbars() {
    // Buttons are 16 by 15; every nonzero command here has its status and tip texts in Strings,
    // and each 0 is a separator.
    static const std::vector<ToolbarDefinition> toolbars = {
        {130, 16, 15, {32773, 32774, 32789, 0, 32783, 32775, 32781, 0, 32780}},
    };
    return toolbars;
}

const std::vector<AcceleratorTableDefinition>& AcceleratorTables() {
    constexpr std::uint8_t kCtrl = FVIRTKEY | FCONTROL;
    constexpr std::uint8_t kShift = FVIRTKEY | FSHIFT;
    // Table 128 matches the Ctrl shortcuts written in menu 128's texts. It also adds a second key
    // for four of those commands: Alt+Backspace for undo, Shift+Delete for cut, Ctrl+Insert for
    // copy and Shift+Insert for paste.
    static const std::vector<AcceleratorTableDefinition> tables = {
        {128,
         {{kCtrl, 'N', 57600},
          {kCtrl, 'O', 57601},
          {kCtrl, 'S', 57603},
          {kCtrl, 'P', 57607},
          {kCtrl, 'Z', 57643},
          {FVIRTKEY | FALT, VK_BACK, 57643},
          {kCtrl, 'X', 57635},
          {kShift, VK_DELETE, 57635},
          {kCtrl, 'C', 57634},
          {kCtrl, VK_INSERT, 57634},
          {kCtrl, 'V', 57637},
          {kShift, VK_INSERT, 57637},
          {FVIRTKEY, VK_F6, 57680},
          {kShift, VK_F6, 57681}}},
    };
    return tables;
}

const std::vector<DialogDefinition>& Dialogs() {
    static const std::vector<DialogDefinition> dialogs = {
        {130, "Results", 402, 276},
        {136, "Generate Photo Package", 123, 106},
        {137, "Rotate", 374, 286},
        {140, "Select a template", 186, 170},
        {190, "FTP Upload", 281, 238},
    };
    return dialogs;
}

const std::vector<FileDefinition>& Files() {
    // The lambda runs once, on the first call: the index's pictures come first, in file order, and
    // the page is appended after them.
    static const std::vector<FileDefinition> files = [] {
        std::vector<FileDefinition> all = ReadArtIndex();
        // The page is not listed in the index, and as it is not a picture its size stays zero.
        all.push_back({RT_HTML, 152, "html/tag-help-152.html", 0, 0, ImageKey::None});
        return all;
    }();
    return files;
}

}  // namespace kelvara::resources
