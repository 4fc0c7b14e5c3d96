// Short forms of common work with tree, list and combo controls. A tree control and a list
// control (report view: rows of columns) are both QTreeWidgets; a list control's item index
// is its top-level row. Each item keeps its 32-bit data in Qt::UserRole.
//
// Images come from the control's image list (SetControlImageList): an image index of 0 or more
// picks that image; a negative index leaves the control's default image, its list's first.
#pragma once

#include <QIcon>
#include <QList>

#include <cstdint>
#include <string>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kelvara {

void SetControlImageList(QTreeWidget* control, const QList<QIcon>& images);

// Appends the item as the last child of parent (null: a top-level item).
QTreeWidgetItem* InsertTreeItem(QTreeWidget* tree, const std::string& text, int image, std::uint32_t data,
                                QTreeWidgetItem* parent, bool bold);

// Subitem 0 inserts a new row at index (clamped to the rows there are) and returns its index;
// another subitem sets that column's text of an existing row and returns the row, or -1 when
// there is no such row or column.
int InsertListItem(QTreeWidget* list, int index, int subitem, const std::string& text, int image, std::uint32_t data);
void AppendListColumn(QTreeWidget* list, const std::string& heading, int width);
// The lowest selected row; -1 when none.
int FindSelectedListItem(const QTreeWidget* list);
// Selects the row; other rows keep their state.
void SelectListItem(QTreeWidget* list, int index);
void AutoSizeListColumn(QTreeWidget* list, int column);
void AutoSizeListColumns(QTreeWidget* list, bool useHeadings);
// The first row whose text in that column equals text ignoring case; -1 when none.
int FindListItemByText(const QTreeWidget* list, const std::string& text, int subitem);

// Depth first, each child before its own subtree, under parent (null: the whole tree).
QTreeWidgetItem* FindSelectedTreeItem(const QTreeWidget* tree, QTreeWidgetItem* parent);
// With a text, the first item with exactly that text; without (null), the first whose data
// equals the non-zero data.
QTreeWidgetItem* FindTreeItem(const QTreeWidget* tree, const char* text, std::uint32_t data, QTreeWidgetItem* parent);
// Selects the item FindTreeItem finds; null, with nothing changed, when none matches.
QTreeWidgetItem* SelectTreeItem(QTreeWidget* tree, const char* text, std::uint32_t data, QTreeWidgetItem* parent);

std::string GetWindowTextString(const QWidget* window);
std::string GetWindowTextSafe(const QWidget* window);
int GetWindowInt(const QWidget* window);
bool IsEditWindow(const QWidget* window);
std::string GetWindowClassName(const QWidget* window);

int GetComboSelection(const QComboBox* combo);
std::string GetComboSelectionText(const QComboBox* combo);
void AddComboStrings(QComboBox* combo, const std::vector<std::string>& texts);
// Selects the item equal to text ignoring case; its index, or -1 when there is none.
int SelectComboString(QComboBox* combo, const std::string& text);
// The index of an item equal to text (ignoring case), else adds it; -1 for an empty text.
int AddComboStringOnce(QComboBox* combo, const std::string& text);

}  // namespace kelvara
