/*
 * Implements the control helpers over QTreeWidget and QComboBox, and keeps per-control state in Qt
 * dynamic properties on the widget itself. One property holds the image list that
 * SetControlImageList stores and the item inserters read; the other counts the columns
 * AppendListColumn has added. Every tree search goes through one recursive depth-first walk that
 * starts at a parent item or, for a null parent, at the top-level items. SelectTreeItem combines
 * FindTreeItem and FindSelectedTreeItem, and the window and combo helpers convert between
 * std::string and QString.
 */
#include "utilities/ui/ControlHelpers.h"

#include "platform/qt/QtText.h"
#include "platform/ui/Window.h"
#include "utilities/StringHelpers.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>

namespace kelvara {
namespace {

// Dynamic property names, so the state lives and dies with the widget; each helper that reads a
// property must use the same name as the one that writes it.
constexpr char kImageListProperty[] = "kelvaraImageList";
constexpr char kAppendedColumnsProperty[] = "kelvaraAppendedColumns";

// A negative index picks image 0. An index past the end gets a null icon from QList::value, and so
// does a control with no image list.
QIcon ImageOf(const QTreeWidget* control, int image) {
    const QList<QIcon> images = control->property(kImageListProperty).value<QList<QIcon>>();
    if (images.isEmpty()) return {};
    return images.value(image >= 0 ? image : 0);
}

// Depth first under parent, each child before its own subtree; the first item matching.
template <class Match>
QTreeWidgetItem* FindDepthFirst(const QTreeWidget* tree, QTreeWidgetItem* parent, const Match& match) {
    // A null parent means the whole tree, so the walk starts with the top-level items.
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
        if (match(child)) return child;
        // The subtree is searched only after the child itself fails to match, which gives the
        // pre-order the header promises.
        if (QTreeWidgetItem* found = FindDepthFirst(tree, child, match)) return found;
    }
    return nullptr;
}

}  // namespace

void SetControlImageList(QTreeWidget* control, const QList<QIcon>& images) {
    control->setProperty(kImageListProperty, QVariant::fromValue(images));
}

QTreeWidgetItem* InsertTreeItem(QTreeWidget* tree, const std::string& text, int image, std::uint32_t data,
                                QTreeWidgetItem* parent, bool bold) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQString(text));
    item->setData(0, Qt::UserRole, QVariant::fromValue(data));
    // Unlike InsertListItem, this sets an icon even for a negative image, which then becomes the
    // list's first image.
    item->setIcon(0, ImageOf(tree, image));
    if (bold) {
        QFont font = item->font(0);
        font.setBold(true);
        item->setFont(0, font);
    }
    return item;
}

int InsertListItem(QTreeWidget* list, int index, int subitem, const std::string& text, int image, std::uint32_t data) {
    if (subitem == 0) {
        // Out-of-range indexes still insert: with 3 rows, an index of 7 becomes 3 (appended) and
        // -2 becomes 0.
        const int row = std::clamp(index, 0, list->topLevelItemCount());
        auto* item = new QTreeWidgetItem;
        item->setText(0, ToQString(text));
        item->setData(0, Qt::UserRole, QVariant::fromValue(data));
        if (image >= 0) item->setIcon(0, ImageOf(list, image));
        list->insertTopLevelItem(row, item);
        return row;
    }
    QTreeWidgetItem* item = index >= 0 ? list->topLevelItem(index) : nullptr;
    // A subitem never creates a row or a column; both must already exist.
    if (item == nullptr || subitem < 0 || subitem >= list->columnCount()) return -1;
    item->setText(subitem, ToQString(text));
    if (image >= 0) item->setIcon(subitem, ImageOf(list, image));
    return index;
}

void AppendListColumn(QTreeWidget* list, const std::string& heading, int width) {
    // A fresh control shows one column of its own; the first heading takes it.
    const int column = list->property(kAppendedColumnsProperty).toInt();
    list->setProperty(kAppendedColumnsProperty, column + 1);
    list->setColumnCount(column + 1);
    QTreeWidgetItem* header = list->headerItem();
    header->setText(column, ToQString(heading));
    header->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    list->setColumnWidth(column, width);
}

int FindSelectedListItem(const QTreeWidget* list) {
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->isSelected()) return row;
    }
    return -1;
}

void SelectListItem(QTreeWidget* list, int index) {
    if (QTreeWidgetItem* item = index >= 0 ? list->topLevelItem(index) : nullptr) item->setSelected(true);
}

void AutoSizeListColumn(QTreeWidget* list, int column) { list->resizeColumnToContents(column); }

void AutoSizeListColumns(QTreeWidget* list, bool useHeadings) {
    for (int column = 0; column < list->columnCount(); ++column) {
        list->resizeColumnToContents(column);
        if (useHeadings) {
            // The column is kept at least as wide as its heading, so a short cell never clips the
            // heading's text.
            const int heading = list->header()->sectionSizeHint(column);
            list->setColumnWidth(column, std::max(list->columnWidth(column), heading));
        }
    }
}

int FindListItemByText(const QTreeWidget* list, const std::string& text, int subitem) {
    const QString wanted = ToQString(text);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        // Qt::CaseInsensitive, so "Photos" matches "photos"; an empty text matches the first row
        // whose cell is empty.
        if (list->topLevelItem(row)->text(subitem).compare(wanted, Qt::CaseInsensitive) == 0) return row;
    }
    return -1;
}

QTreeWidgetItem* FindSelectedTreeItem(const QTreeWidget* tree, QTreeWidgetItem* parent) {
    return FindDepthFirst(tree, parent, [](const QTreeWidgetItem* item) { return item->isSelected(); });
}

QTreeWidgetItem* FindTreeItem(const QTreeWidget* tree, const char* text, std::uint32_t data, QTreeWidgetItem* parent) {
    // A non-null text takes precedence and data is ignored. The text comparison is exact and
    // case-sensitive, unlike FindListItemByText.
    if (text != nullptr) {
        const QString wanted = ToQString(text);
        return FindDepthFirst(tree, parent, [&](const QTreeWidgetItem* item) { return item->text(0) == wanted; });
    }
    // Data 0 can't be searched for, because items inserted with data 0 would all match.
    if (data == 0) return nullptr;
    return FindDepthFirst(tree, parent,
                          [&](const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toUInt() == data; });
}

QTreeWidgetItem* SelectTreeItem(QTreeWidget* tree, const char* text, std::uint32_t data, QTreeWidgetItem* parent) {
    QTreeWidgetItem* item = FindTreeItem(tree, text, data, parent);
    // The item is left alone when it is already the first selected item under parent.
    if (item != nullptr && item != FindSelectedTreeItem(tree, parent)) item->setSelected(true);
    return item;
}

std::string GetWindowTextString(const QWidget* window) { return WindowText(window); }

// A null window gives "", so GetWindowInt reads it as 0.
std::string GetWindowTextSafe(const QWidget* window) { return window ? WindowText(window) : std::string(); }

int GetWindowInt(const QWidget* window) { return ParseInt(GetWindowTextSafe(window)); }

bool IsEditWindow(const QWidget* window) {
    return qobject_cast<const QLineEdit*>(window) || qobject_cast<const QTextEdit*>(window) ||
           qobject_cast<const QPlainTextEdit*>(window);
}

std::string GetWindowClassName(const QWidget* window) {
    // The Qt meta-object class name, cut to 255 bytes.
    return window ? std::string(window->metaObject()->className()).substr(0, 255) : std::string();
}

int GetComboSelection(const QComboBox* combo) { return combo->currentIndex(); }

std::string GetComboSelectionText(const QComboBox* combo) {
    // currentIndex is -1 when nothing is selected, which gives "".
    return combo->currentIndex() >= 0 ? FromQString(combo->itemText(combo->currentIndex())) : std::string();
}

void AddComboStrings(QComboBox* combo, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) combo->addItem(ToQString(text));
}

int SelectComboString(QComboBox* combo, const std::string& text) {
    // Qt::MatchFixedString compares whole texts ignoring case. When nothing matches, the current
    // selection is kept.
    const int index = combo->findText(ToQString(text), Qt::MatchFixedString);
    if (index >= 0) combo->setCurrentIndex(index);
    return index;
}

int AddComboStringOnce(QComboBox* combo, const std::string& text) {
    if (text.empty()) return -1;
    const int existing = combo->findText(ToQString(text), Qt::MatchFixedString);
    if (existing >= 0) return existing;
    combo->addItem(ToQString(text));
    // addItem appends, so the new item's index is the last one.
    return combo->count() - 1;
}

}  // namespace kelvara
