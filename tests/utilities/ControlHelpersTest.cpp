/*
 * Tests the Qt control helpers on controls built on the stack: tree items inserted, searched and
 * selected; a QTreeWidget used as a multi-column list; combo strings added once and selected by
 * text; and text and class read from widgets. Results are checked through the helpers and through
 * Qt's own getters.
 */
#include "utilities/ui/ControlHelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace kelvara {
namespace {

// A one-color 16×16 icon lets a test tell which image an item got by reading its top-left pixel.
QIcon Swatch(Qt::GlobalColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

TEST(TreeHelpers, InsertFindAndSelect) {
    QTreeWidget tree;
    SetControlImageList(&tree, {Swatch(Qt::red), Swatch(Qt::blue)});
    // The number given here (7, later 3) is what `FindTreeItem` matches when called with no text;
    // the last argument sets the bold font.
    QTreeWidgetItem* desktop = InsertTreeItem(&tree, "Desktop", 1, 7, nullptr, true);
    QTreeWidgetItem* photos = InsertTreeItem(&tree, "Photos", -1, 0, desktop, false);
    QTreeWidgetItem* trip = InsertTreeItem(&tree, "Trip", 1, 9, photos, false);
    QTreeWidgetItem* computer = InsertTreeItem(&tree, "Photos", 0, 3, nullptr, false);
    EXPECT_TRUE(desktop->font(0).bold());
    EXPECT_FALSE(photos->font(0).bold());
    EXPECT_EQ(photos->icon(0).pixmap(16).toImage().pixel(0, 0), QColor(Qt::red).rgb());  // default image
    EXPECT_EQ(trip->icon(0).pixmap(16).toImage().pixel(0, 0), QColor(Qt::blue).rgb());

    // Depth first: Desktop's subtree comes before the second top-level "Photos".
    EXPECT_EQ(FindTreeItem(&tree, "Photos", 0, nullptr), photos);
    EXPECT_EQ(FindTreeItem(&tree, nullptr, 3, nullptr), computer);
    // With no text, 0 finds nothing, although Photos was inserted with 0.
    EXPECT_EQ(FindTreeItem(&tree, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(FindTreeItem(&tree, "photos", 0, nullptr), nullptr);  // case matters
    EXPECT_EQ(FindSelectedTreeItem(&tree, nullptr), nullptr);
    EXPECT_EQ(SelectTreeItem(&tree, "Trip", 0, nullptr), trip);
    EXPECT_EQ(FindSelectedTreeItem(&tree, nullptr), trip);
    // A failed select returns null and leaves Trip selected.
    EXPECT_EQ(SelectTreeItem(&tree, "Nowhere", 0, nullptr), nullptr);
    EXPECT_EQ(FindSelectedTreeItem(&tree, nullptr), trip);
}

TEST(ListHelpers, RowsColumnsAndSelection) {
    QTreeWidget list;
    AppendListColumn(&list, "Name", 120);
    AppendListColumn(&list, "Description", 200);
    EXPECT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("Description"));
    EXPECT_EQ(FindSelectedListItem(&list), -1);
    // The list has one row after this, so row 5 is clamped to 1. Row 2 and column 2 do not exist,
    // so those calls return -1.
    EXPECT_EQ(InsertListItem(&list, 0, 0, "grid_view", -1, 1), 0);
    EXPECT_EQ(InsertListItem(&list, 5, 0, "popup_gallery", -1, 2), 1);  // clamped to the end
    EXPECT_EQ(InsertListItem(&list, 1, 1, "Pop-up gallery", -1, 0), 1);
    EXPECT_EQ(InsertListItem(&list, 2, 1, "missing row", -1, 0), -1);
    EXPECT_EQ(InsertListItem(&list, 0, 2, "missing column", -1, 0), -1);
    EXPECT_EQ(list.topLevelItem(1)->text(1), QStringLiteral("Pop-up gallery"));
    // Unlike `FindTreeItem`, the list search ignores case.
    EXPECT_EQ(FindListItemByText(&list, "POPUP_GALLERY", 0), 1);
    EXPECT_EQ(FindListItemByText(&list, "nothing", 0), -1);
    // Multi-selection keeps both rows 1 and 0 selected; the lookup reports 0, and the nonexistent
    // row 9 does not change that.
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    SelectListItem(&list, 1);
    SelectListItem(&list, 0);
    SelectListItem(&list, 9);
    EXPECT_EQ(FindSelectedListItem(&list), 0);
}

TEST(ComboHelpers, OnceAndSelect) {
    QComboBox combo;
    AddComboStrings(&combo, {"JPEG", "Bitmap"});
    // An empty string is refused with -1, and "bitmap" returns the existing "Bitmap" at 1 without
    // adding it, so the count becomes 3.
    EXPECT_EQ(AddComboStringOnce(&combo, ""), -1);
    EXPECT_EQ(AddComboStringOnce(&combo, "bitmap"), 1);
    EXPECT_EQ(AddComboStringOnce(&combo, "PNG"), 2);
    EXPECT_EQ(combo.count(), 3);
    // QComboBox makes its first item current when items are added to an empty box.
    EXPECT_EQ(GetComboSelectionText(&combo), "JPEG");
    EXPECT_EQ(SelectComboString(&combo, "png"), 2);
    EXPECT_EQ(GetComboSelection(&combo), 2);
    EXPECT_LT(SelectComboString(&combo, "TIFF"), 0);
    EXPECT_EQ(GetComboSelection(&combo), 2);
    // With no current item the text is empty.
    combo.setCurrentIndex(-1);
    EXPECT_EQ(GetComboSelectionText(&combo), "");
}

TEST(WindowTextHelpers, TextsAndNumbers) {
    // The leading blank stays in the text, yet `GetWindowInt` still reads 42.
    QLineEdit edit(QStringLiteral(" 42"));
    EXPECT_EQ(GetWindowTextString(&edit), " 42");
    EXPECT_EQ(GetWindowInt(&edit), 42);
    EXPECT_EQ(GetWindowTextSafe(nullptr), "");
    EXPECT_TRUE(IsEditWindow(&edit));
    QComboBox combo;
    EXPECT_FALSE(IsEditWindow(&combo));
    EXPECT_EQ(GetWindowClassName(&edit), "QLineEdit");
}

}  // namespace
}  // namespace kelvara
