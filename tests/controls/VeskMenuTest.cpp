/*
 * Tests the owner-drawn menu class and its helpers: colour lightening and darkening, the toolbar
 * resource parser, image-triplet and image-list helpers, and loading menu templates that must
 * reject damaged data. Other tests cover shortcut keys, editing by command, position or text with
 * records kept aligned to the menu's actions, and toolbar images. A parameterised fixture draws
 * items under the classic and flat styles, saving the global style settings first and restoring
 * them after. The last test shows how the registry's current theme chooses between the styles.
 */
#include "controls/VeskMenu.h"

#include "platform/RegistryStore.h"
#include "platform/ui/SystemColors.h"
#include "tests/support/ScopedCurrentUser.h"
#include "utilities/RegistryValues.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

#include <cmath>

namespace kelvara {
namespace {

using resources::RT_MENU;

TEST(MenuColours, LightenAndDarken) {
    struct Case {
        COLORREF color;
        double f;
        COLORREF lightened;
        COLORREF darkened;
    };
    // The table implies Lighten moves each channel f of the way to 255 and Darken scales it by
    // 1-f, truncating. For f = 0.5: 100 → 177 (177.5) and 0 → 127; darkened, 100 → 50 and 255 →
    // 127. An f above 1 leaves the colour unchanged.
    const Case cases[] = {
        {MakeColorRef(100, 0, 255), 1.0, MakeColorRef(255, 255, 255), MakeColorRef(0, 0, 0)},
        {MakeColorRef(100, 0, 255), 0.0, MakeColorRef(100, 0, 255), MakeColorRef(100, 0, 255)},
        {MakeColorRef(100, 0, 255), 1.5, MakeColorRef(100, 0, 255), MakeColorRef(100, 0, 255)},
        {MakeColorRef(100, 0, 255), 0.5, MakeColorRef(177, 127, 255), MakeColorRef(50, 0, 127)},
        {MakeColorRef(10, 20, 30), 0.3, MakeColorRef(83, 90, 97), MakeColorRef(7, 14, 21)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lighten(c.color, c.f), c.lightened) << c.f;
        EXPECT_EQ(Darken(c.color, c.f), c.darkened) << c.f;
    }
}

TEST(ToolbarResource, ReadsTheRealOneAndRefusesDamage) {
    // Resource 130 of the toolbar type is the real strip used by the image tests below.
    const std::optional<std::string> bytes = LoadResourceData(resources::RT_TOOLBAR, 130);
    ASSERT_TRUE(bytes.has_value());
    const std::optional<ToolbarResource> toolbar = ParseToolbarResource(*bytes);
    ASSERT_TRUE(toolbar.has_value());
    EXPECT_EQ(toolbar->width, 16);
    EXPECT_EQ(toolbar->height, 15);
    // Zero entries are kept in the command list as they appear, so later positions count them.
    EXPECT_EQ(toolbar->commands, (std::vector<int>{32773, 32774, 32789, 0, 32783, 32775, 32781, 0, 32780}));
    // Every proper prefix of the resource, down to empty, must be refused.
    for (std::size_t cut = 0; cut < bytes->size(); ++cut) {
        EXPECT_FALSE(ParseToolbarResource(bytes->substr(0, cut)).has_value()) << cut;
    }
    // Each damage starts again from the intact bytes so only one field is wrong at a time.
    std::string huge = *bytes;
    huge[2] = '\0';  // width 0
    EXPECT_FALSE(ParseToolbarResource(huge).has_value());
    huge = *bytes;
    huge[6] = '\xFF';  // a count running past the end
    EXPECT_FALSE(ParseToolbarResource(huge).has_value());
}

TEST(MenuImages, TripletsAndDuplicatesStayInBounds) {
    // A triplet is three equal ids starting at the index: 0 and 3 start one, 1 does not. Indexes 5
    // and 6 have too few entries left, and -1 is out of range.
    const std::vector<int> ids = {5, 5, 5, 7, 7, 7, 9};
    EXPECT_TRUE(HasImageTriplet(ids, 0));
    EXPECT_TRUE(HasImageTriplet(ids, 3));
    EXPECT_FALSE(HasImageTriplet(ids, 1));
    EXPECT_FALSE(HasImageTriplet(ids, 5));
    EXPECT_FALSE(HasImageTriplet(ids, 6));
    EXPECT_FALSE(HasImageTriplet(ids, -1));
    // The offset is the first index holding the id, or -1 when the id is absent.
    EXPECT_EQ(GlobalImageOffset(ids, 7), 3);
    EXPECT_EQ(GlobalImageOffset(ids, 8), -1);

    // A 4x4 list holding one red image, so index 0 is the only valid source.
    ImageList source{4, 4, {}};
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    source.Add(red);
    ImageList copy;
    EXPECT_TRUE(DuplicateImage(&source, 0, &copy));
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_FALSE(DuplicateImage(&source, 1, &copy));  // past the last image
    EXPECT_FALSE(DuplicateImage(&source, -1, &copy));
    EXPECT_FALSE(DuplicateImage(nullptr, 0, &copy));
}

TEST(MenuTemplate, LoadsTheRealMenusAndAlignsAccelerators) {
    VeskMenu menu;
    // Menu 128 has three top-level items, the first a popup that becomes its own VeskMenu.
    ASSERT_TRUE(menu.LoadMenuById(128));
    ASSERT_EQ(menu.ItemCount(), 3);
    VeskMenu* file = menu.SubMenuAt(0);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(VeskMenu::IsOwnMenu(file));
    EXPECT_EQ(file->Records()[0]->commandId, 57600);
    EXPECT_TRUE(file->Records()[3]->flags & MF_SEPARATOR);
    // Top-level items are plain strings again.
    EXPECT_EQ(menu.Records()[0]->flags, MF_BYPOSITION | MF_POPUP);
    // The accelerators of a popup start in one column.
    const QFontMetrics metrics(QApplication::font("QMenu"));
    // The first label with an accelerator sets the column; each later label's width before the tab
    // must be within one space's width of it.
    int column = -1;
    for (const auto& record : file->Records()) {
        const std::size_t tab = record->text.find('\t');
        if (tab == std::string::npos) continue;
        const int width = metrics.horizontalAdvance(QString::fromStdString(record->text.substr(0, tab)));
        if (column < 0) column = width;
        EXPECT_NEAR(width, column, metrics.horizontalAdvance(u' ')) << record->text;
    }
    EXPECT_GT(column, 0);
    menu.DestroyMenu();
    EXPECT_FALSE(VeskMenu::IsOwnMenuHandle(file == nullptr ? 0 : 1));
}

TEST(MenuTemplate, TruncatedOrDamagedLoadsNothing) {
    // Template 179 supplies the damaged inputs, while menu 144 is loaded first so a failed load
    // can be checked against it.
    const std::string bytes = *LoadResourceData(RT_MENU, 179);
    VeskMenu menu;
    ASSERT_TRUE(menu.LoadMenuById(144));
    const int before = menu.SubMenuAt(0)->ItemCount();
    // Prefixes are tried every third byte to keep the loop short while still hitting many cut
    // points.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 3) {
        EXPECT_FALSE(menu.LoadMenuTemplate(bytes.substr(0, cut))) << cut;
    }
    std::string noEnd = bytes;
    // Clearing the end flag from every even byte after the header leaves no popup with a last
    // item.
    for (std::size_t i = 4; i + 1 < noEnd.size(); i += 2) {
        if (static_cast<std::uint8_t>(noEnd[i]) & MF_END) noEnd[i] = static_cast<char>(noEnd[i] & ~MF_END);
    }
    EXPECT_FALSE(menu.LoadMenuTemplate(noEnd));
    std::string farOffset = bytes;
    // Bytes 2 and 3 form an offset of 0x7FFF, far past the data.
    farOffset[2] = '\xFF';
    farOffset[3] = '\x7F';
    EXPECT_FALSE(menu.LoadMenuTemplate(farOffset));
    // The menu that was there is untouched.
    ASSERT_NE(menu.SubMenuAt(0), nullptr);
    EXPECT_EQ(menu.SubMenuAt(0)->ItemCount(), before);
}

TEST(FindShortcutItem, AmpersandRules) {
    VeskMenu menu;
    // "&&" is a literal ampersand, so "Save && &Close" answers to C; matching ignores case ('f'
    // finds "&Find").
    menu.AppendItem("Save && &Close", 0, 1);
    menu.AppendItem("Copy &&Dir", 0, 2);
    menu.AppendItem("&Find", 0, 3);
    menu.AppendItem("&Delete", 0, 4);
    EXPECT_EQ(VeskMenu::FindShortcutItem('f', MF_POPUP, &menu), MakeMenuCharResult(2, MNC_SELECT));
    EXPECT_EQ(VeskMenu::FindShortcutItem('C', MF_POPUP, &menu), MakeMenuCharResult(0, MNC_SELECT));
    // "&&D" is a literal ampersand before D, not the key D.
    EXPECT_EQ(VeskMenu::FindShortcutItem('D', MF_POPUP, &menu), MakeMenuCharResult(3, MNC_SELECT));
    // No matching item, a flag without MF_POPUP, or a null menu all give 0.
    EXPECT_EQ(VeskMenu::FindShortcutItem('x', MF_POPUP, &menu), 0);
    EXPECT_EQ(VeskMenu::FindShortcutItem('f', 0, &menu), 0);
    EXPECT_EQ(VeskMenu::FindShortcutItem('f', MF_POPUP, nullptr), 0);
}

TEST(VeskMenuKeys, AMenuKeyOnlyHighlightsItsItem) {
    VeskMenu menu;
    menu.AppendItem("&Open", 0, 10);
    menu.AppendItem("&Refresh", 0, 11);
    int triggered = 0;
    QObject::connect(menu.Menu(), &QMenu::triggered, [&](QAction*) { ++triggered; });
    // Pressing the mnemonic R should make Refresh the active action without firing it.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    QApplication::sendEvent(menu.Menu(), &key);
    EXPECT_EQ(triggered, 0);
    ASSERT_NE(menu.Menu()->activeAction(), nullptr);
    EXPECT_EQ(menu.Menu()->activeAction()->property("commandId").toInt(), 11);
}

TEST(VeskMenuEditing, RemoveByTextNearTheStartAndCommands) {
    VeskMenu menu;
    menu.AppendItem("First", 0, 1);
    menu.AppendItem("", 0, 0);
    menu.AppendItem("Second", 0, 2);
    VeskMenu* popup = menu.AppendPopup("More");
    popup->AppendItem("Deep", 0, 3);
    // After this, "Second" sits at position 1 behind the untitled item.
    EXPECT_TRUE(menu.RemoveMenu("First", 3));  // two before position 0: nothing more to remove
    EXPECT_EQ(menu.ItemCount(), 3);
    std::string text;
    // Lookup by command reaches into the popup to find "Deep".
    EXPECT_TRUE(menu.GetMenuText(3, text, 0));
    EXPECT_EQ(text, "Deep");
    EXPECT_TRUE(menu.SetMenuText(3, "Deeper", 0));
    EXPECT_EQ(menu.FindItemRecord(3)->text, "Deeper");
    EXPECT_EQ(menu.GetMenuPosition("Second"), 1);
    EXPECT_EQ(menu.GetSubMenu("More"), popup);
    // Inserting by command places the new item before command 2, so it takes position 1.
    EXPECT_TRUE(menu.InsertItem(2, "Before Second", 0, 5));  // before command 2
    EXPECT_EQ(menu.GetMenuPosition("Before Second"), 1);
    // Deleting by command also reaches into the popup, leaving it empty.
    EXPECT_TRUE(menu.DeleteMenu(3, 0));  // by command, inside the popup
    EXPECT_EQ(popup->ItemCount(), 0);
    // Position 99 is past the end, so nothing is removed.
    EXPECT_FALSE(menu.RemoveMenu(99, MF_BYPOSITION));
}

// A separator with a text used to lose its item to DeleteMenu but keep its record: the records
// then stood one place off the items, and the gone separator's text was still found. Every way
// of removing it takes both.
TEST(VeskMenuEditing, ARemovedSeparatorTakesItsRecordWithIt) {
    const struct {
        const char* name;
        std::function<bool(VeskMenu&)> remove;
    } cases[] = {
        {"DeleteMenu by position", [](VeskMenu& menu) { return menu.DeleteMenu(1, MF_BYPOSITION); }},
        {"RemoveMenu by position", [](VeskMenu& menu) { return menu.RemoveMenu(1, MF_BYPOSITION); }},
        {"DeleteMenu by text", [](VeskMenu& menu) { return menu.DeleteMenu("Group", 0); }},
        {"RemoveMenu by text", [](VeskMenu& menu) { return menu.RemoveMenu("Group", 0); }},
    };
    // Each case builds a fresh three-item menu and removes the text-bearing separator at position
    // 1. Item count, action count, text search and the text at position 1 must then all agree.
    for (const auto& c : cases) {
        VeskMenu menu;
        menu.AppendItem("First", 0, 1);
        menu.AppendItem("Group", MF_SEPARATOR, 0);
        menu.AppendItem("Second", 0, 2);
        ASSERT_TRUE(c.remove(menu)) << c.name;
        EXPECT_EQ(menu.ItemCount(), 2) << c.name;
        EXPECT_EQ(menu.Menu()->actions().size(), 2) << c.name;
        EXPECT_EQ(menu.FindRecordByText("Group"), nullptr) << c.name;
        std::string text;
        EXPECT_TRUE(menu.GetMenuText(1, text, MF_BYPOSITION)) << c.name;
        EXPECT_EQ(text, "Second") << c.name;
        EXPECT_EQ(menu.GetMenuPosition("Second"), 1) << c.name;
    }
}

TEST(VeskMenuImages, ToolbarImagesAndTheirSize) {
    VeskMenu menu;
    menu.AppendItem("Zoom In", 0, 32773);
    menu.AppendItem("Resize Selected", 0, 32780);
    menu.AppendItem("No image", 0, 40000);
    // 20x20 is set before loading the 16x15 strip; the smaller menu below shows that each
    // dimension only grows, with 8x8 becoming 16x15.
    menu.SetImageSize(20, 20);
    ASSERT_TRUE(menu.LoadToolbarImages(130));
    EXPECT_EQ(menu.ImageWidth(), 20);  // never shrinks
    EXPECT_EQ(menu.ImageHeight(), 20);
    // Command 32780 is in the strip, so it gets a slot; 40000 is not, so it stays at -1.
    const int slot = menu.FindItemRecord(32780)->globalImage;
    EXPECT_GE(slot, 0);
    EXPECT_EQ(menu.FindItemRecord(40000)->globalImage, -1);
    // Loading again must keep the slot it already assigned.
    ASSERT_TRUE(menu.LoadToolbarImages(130));  // again: the same slots
    EXPECT_EQ(menu.FindItemRecord(32780)->globalImage, slot);

    VeskMenu small;
    small.AppendItem("Zoom Out", 0, 32774);
    small.SetImageSize(8, 8);
    ASSERT_TRUE(small.LoadToolbarImages(130));
    EXPECT_EQ(small.ImageWidth(), 16);
    EXPECT_EQ(small.ImageHeight(), 15);
}

// An item given a toolbar resource takes its command's image from that strip, whether it is
// added or changed; a command the strip does not hold gets none.
TEST(VeskMenuImages, AnItemTakesItsImageFromTheToolbarItNames) {
    VeskMenu menu;
    // The fourth argument names the toolbar resource the item's image comes from.
    ASSERT_TRUE(menu.AppendItem("Resize Selected", 0, 32780, 130));
    ASSERT_TRUE(menu.AppendItem("No image", 0, 40000, 130));
    ASSERT_TRUE(menu.AppendItem("Zoom In", 0, 32773));
    EXPECT_GE(menu.FindItemRecord(32780)->globalImage, 0);
    EXPECT_EQ(menu.FindItemRecord(32780)->iconResource, 130);
    EXPECT_EQ(menu.FindItemRecord(40000)->globalImage, -1);

    // Changing an item with a toolbar gives it an image too, in a slot distinct from 32780's.
    ASSERT_TRUE(menu.ModifyItem("Zoom In", 32773, 130));
    const int zoom = menu.FindItemRecord(32773)->globalImage;
    EXPECT_GE(zoom, 0);
    EXPECT_NE(zoom, menu.FindItemRecord(32780)->globalImage);
    menu.ModifyItem("Still no image", 40000, 130);
    EXPECT_EQ(menu.FindItemRecord(40000)->globalImage, -1);
}

// Draws one item of menu into an image and returns it.
QImage RenderItem(const VeskMenu& menu, const VeskMenuItem& record, MenuItemState state) {
    // Width is at least 200 and the magenta fill marks anything DrawItem leaves unpainted.
    const QSize size = menu.MeasureItem(record).expandedTo(QSize(200, 0));
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QPainter painter(&picture);
    menu.DrawItem(painter, QRect(QPoint(0, 0), size), record, state);
    return picture;
}

// Bounds are inclusive, matching QRect's right() and bottom().
bool HasColour(const QImage& picture, const QRect& area, QRgb color) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (picture.pixel(x, y) == color) return true;
        }
    }
    return false;
}

class MenuLooks : public ::testing::TestWithParam<int> {
protected:
    // The parameter picks the style: 0 classic, 1 flat.
    void SetUp() override { VeskMenu::SetDrawStyle(GetParam()); }
    void TearDown() override { VeskMenu::RestoreStyleSettings(saved_); }

private:
    // Initialised at construction, before SetUp changes the style, so TearDown puts back the
    // settings the test began with.
    const VeskMenu::StyleSettings saved_ = VeskMenu::GetStyleSettings();
};

TEST_P(MenuLooks, DisabledSelectionCheckAndRadio) {
    const bool flat = GetParam() == 1;
    ASSERT_EQ(VeskMenu::IsFlatStyle(), flat);
    VeskMenu menu;
    menu.AppendItem("&Print...\tCtrl+P", 0, 57607);
    const VeskMenuItem& record = *menu.Records()[0];
    const QRgb highlight = SysQColor(COLOR_HIGHLIGHT).rgb();
    // The flat selection colour is the highlight colour lightened by 0.7.
    const QRgb selection = ToQColor(Lighten(GetSysColor(COLOR_HIGHLIGHT), 0.7)).rgb();
    const QRgb text = SysQColor(COLOR_MENUTEXT).rgb();

    // As used here, the four state flags read selected, disabled, checked and radio.
    const QImage disabledSelected = RenderItem(menu, record, {true, true, false, false});
    const QRect whole(0, 0, disabledSelected.width(), disabledSelected.height());
    if (flat) {
        // No selection shows on a disabled item.
        EXPECT_FALSE(HasColour(disabledSelected, whole, highlight));
        EXPECT_FALSE(HasColour(disabledSelected, whole, selection));
    } else {
        EXPECT_TRUE(HasColour(disabledSelected, whole, highlight));
    }

    const QImage checked = RenderItem(menu, record, {false, false, true, false});
    const QImage radio = RenderItem(menu, record, {false, false, true, true});
    const int height = checked.height();
    if (flat) {
        // The flat image column is the image width plus a 7-pixel gap, and the mark is centred in
        // it rounding half up. Since column minus image width is always 7, dx is floor(3.5 + 0.5)
        // = 4.
        const int gap = 7;
        const int column = menu.ImageWidth() + gap;
        const int dy = std::max(0, static_cast<int>(std::floor((height - menu.ImageHeight()) / 2.0 + 0.5)));
        const int dx = std::max(0, static_cast<int>(std::floor((column - menu.ImageWidth()) / 2.0 + 0.5)));
        // The check mark's first column starts 2 below its top; the dot fills its middle.
        EXPECT_EQ(checked.pixel(dx + 5, dy + 4 + 2), text);
        EXPECT_EQ(checked.pixel(dx + 5 + 6, dy + 4), text);
        EXPECT_EQ(radio.pixel(dx + 5 + 2, dy + 4 + 2), text);
        EXPECT_EQ(checked.pixel(dx, dy), highlight);  // the square's frame
    } else {
        // In the classic look the mark's cell starts at (1, 2) and is centred in the height less
        // 4, using integer division.
        const int dy = std::max(0, (height - 4 - menu.ImageHeight()) / 2);
        const QPoint cell(1, 2 + dy);
        EXPECT_EQ(checked.pixel(cell.x() + 4, cell.y() + 4 + 2), text);
        EXPECT_EQ(checked.pixel(cell.x() + 4 + 6, cell.y() + 4), text);
        EXPECT_EQ(radio.pixel(cell.x() + 5 + 2, cell.y() + 4 + 2), text);
    }
    // The check and the radio dot must draw differently.
    EXPECT_NE(checked, radio);
}

TEST_P(MenuLooks, ImageInTheColumnAndAcceleratorRightAligned) {
    VeskMenu menu;
    menu.AppendItem("Resize Selected\tCtrl+R", 0, 32780);
    ASSERT_TRUE(menu.LoadToolbarImages(130));
    const VeskMenuItem& record = *menu.Records()[0];
    const QImage picture = RenderItem(menu, record, {});
    // Selected, the image itself is drawn (unselected, the flat look shows its faded copy).
    const QImage selected = RenderItem(menu, record, {true, false, false, false});
    // Command 32780 is the seventh image (index 6) in the strip: the zeros in the command list
    // take no image, so it sits 6*16 pixels in.
    const QImage image = LoadBitmapResource(130).copy(6 * 16, 0, 16, 15);
    // Some pixel of the toolbar image (not its key) appears inside the image column.
    const int column = menu.ImageWidth() + 7;
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == SysQColor(COLOR_3DFACE).rgb()) continue;
            found = HasColour(selected, QRect(0, 0, column, selected.height()), pixel);
        }
    }
    EXPECT_TRUE(found);
    // The accelerator's ink ends near the right edge less one image width; the label's starts
    // at the text position.
    int rightmostInk = -1;
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (picture.pixel(x, y) == SysQColor(COLOR_MENUTEXT).rgb()) rightmostInk = std::max(rightmostInk, x);
        }
    }
    // The rightmost text-coloured pixel must fall within 12 pixels left of the right edge less one
    // image width.
    EXPECT_GT(rightmostInk, picture.width() - menu.ImageWidth() - 12);
    EXPECT_LE(rightmostInk, picture.width() - menu.ImageWidth());
}

TEST_P(MenuLooks, SeparatorMeasuresNoWidth) {
    VeskMenu menu;
    menu.AppendItem("", 0, 0);
    const QSize size = menu.MeasureItem(*menu.Records()[0]);
    // A separator takes no width but at least half a menu bar's height.
    EXPECT_EQ(size.width(), 0);
    EXPECT_GE(size.height(), GetSystemMetrics(SM_CYMENU) / 2);
}

// Runs each look test once per draw style.
INSTANTIATE_TEST_SUITE_P(ClassicAndFlat, MenuLooks, ::testing::Values(0, 1));

// The classic look under the classic theme is drawStyle's, whose default is classic; the
// themed look is xpDrawStyle's, flat by default.
TEST(MenuTheme, TheStoreDecidesTheClassicLook) {
    // Default settings, restored at the start of each pass, so the previous pass's forced style
    // does not carry over.
    const VeskMenu::StyleSettings defaults;
    for (const int style : {0, 1}) {
        SCOPED_TRACE(style);
        VeskMenu::RestoreStyleSettings(defaults);
        // An in-memory store becomes the current user's registry for this pass only.
        const test::ScopedCurrentUser user(RegistryStore::CreateInMemory());
        EXPECT_TRUE(VeskMenu::IsFlatStyle());  // the themed look by default
        auto key = user.Store()->CreateKey("Software\\Microsoft\\Plus!\\Themes\\Current");
        ASSERT_TRUE(key.has_value());
        // Naming the classic theme file in the key's default value switches to the classic look.
        // Each write is followed by ResetThemeCheck before the style is asked for again.
        WriteRegString(*key, "", "C:\\Themes\\WINDOWS CLASSIC.theme");
        VeskMenu::ResetThemeCheck();
        EXPECT_FALSE(VeskMenu::IsFlatStyle());
        // Set by the program (an image button's menu does), the style holds under both looks.
        VeskMenu::SetDrawStyle(style);
        EXPECT_EQ(VeskMenu::IsFlatStyle(), style == 1);
        WriteRegString(*key, "", "C:\\Themes\\Luna.theme");
        VeskMenu::ResetThemeCheck();
        EXPECT_EQ(VeskMenu::IsFlatStyle(), style == 1);
    }
}

}  // namespace
}  // namespace kelvara
