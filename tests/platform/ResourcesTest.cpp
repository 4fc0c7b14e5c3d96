/*
 * Tests built-in resources looked up by a numeric or string type and an id, providers registered
 * at run time that hide built-ins, and the byte layouts of toolbar, accelerator and menu
 * resources. Registrations are global, so the tests undo them with UnregisterResource, empty
 * providers or ScopedResource, then compare RegisteredResources with a snapshot taken at the
 * start. DisabledShape turns a picture and a key colour into one flag per pixel, and
 * DrawDisabledEmbossed paints such a shape in shadow and highlight colours.
 */
#include "platform/ui/Resources.h"

#include "platform/ui/SystemColors.h"
#include "tests/support/ScopedResource.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdint>

namespace kelvara {
namespace {

using namespace resources;

// Reads the 16-bit little-endian word at offset, low byte first; bytes 0x05, 0x80 give 0x8005.
// offset + 1 must lie inside bytes, since nothing checks it.
std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                      (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

TEST(Resources, EveryIdResolvesByItsType) {
    struct Case {
        int type;
        int id;
    };
    const Case cases[] = {
        {RT_MENU, 128}, {RT_MENU, 144}, {RT_MENU, 179}, {RT_TOOLBAR, 130}, {RT_ACCELERATOR, 128},
        {RT_DIALOG, 130}, {RT_DIALOG, 136}, {RT_DIALOG, 137}, {RT_DIALOG, 140}, {RT_DIALOG, 190},
        {RT_STRING, 57344 / 16 + 1}, {RT_STRING, 128 / 16 + 1},
    };
    for (const Case& c : cases) EXPECT_TRUE(HasResource(c.type, c.id)) << c.type << " " << c.id;
    EXPECT_EQ(LoadStringResource(57344), "Kelvara");
    // The newline stays in the returned text, which keeps both parts.
    EXPECT_EQ(LoadStringResource(32773), "Zoom In\nZoom In");
}

// Icons load at 16 pixels with alpha. Bitmaps have no alpha and are keyed on white: the corner
// must be white, and at least one pixel must not be.
TEST(Resources, EveryPictureRendersAtItsSizeOverItsKey) {
    for (const int id : {128, 139, 140, 153, 132, 133, 134, 135, 136, 137, 138, 187, 188, 189}) {
        const QImage icon = LoadIconImage(id, 16);
        ASSERT_FALSE(icon.isNull()) << "icon " << id;
        EXPECT_TRUE(icon.hasAlphaChannel()) << "icon " << id;
        EXPECT_FALSE(LoadIconResource(id).isNull()) << "icon " << id;
        EXPECT_TRUE(HasResource(RT_GROUP_ICON, id)) << "icon " << id;
    }
    for (const int id : {142, 143, 144, 147, 148, 149, 150, 178, 184, 185}) {
        const QImage bitmap = LoadBitmapResource(id);
        ASSERT_FALSE(bitmap.isNull()) << "bitmap " << id;
        EXPECT_FALSE(bitmap.hasAlphaChannel()) << "bitmap " << id;
        EXPECT_GE(bitmap.width(), 16) << "bitmap " << id;
        // Keyed on white: the corners are the key exactly, and the picture holds other colours.
        EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 255, 255)) << "bitmap " << id;
        bool drawn = false;
        // Both loops stop at the first non-white pixel.
        for (int y = 0; y < bitmap.height() && !drawn; ++y) {
            for (int x = 0; x < bitmap.width() && !drawn; ++x) drawn = bitmap.pixel(x, y) != qRgb(255, 255, 255);
        }
        EXPECT_TRUE(drawn) << "bitmap " << id;
    }
    // The toolbar strip is keyed on the 3D face: seven 16 x 15 images, separators have none.
    const QImage strip = LoadBitmapResource(130);
    // 7 × 16 = 112 pixels wide and 15 high.
    ASSERT_EQ(strip.size(), QSize(7 * 16, 15));
    EXPECT_EQ(strip.pixel(0, 0), SysQColor(COLOR_3DFACE).rgb());
    // Icon 128 and menu 128, icon 139 and no bitmap 139: types keep ids apart.
    EXPECT_TRUE(LoadBitmapResource(139).isNull());
    // 147 is a bitmap id, but no icon has it.
    EXPECT_TRUE(LoadIconImage(147, 16).isNull());
}

TEST(Resources, CollidingIdsStayApartAndMissingGivesNothing) {
    // 128 is a menu, an accelerator table and a string; 130 a toolbar and a dialog.
    EXPECT_NE(LoadResourceData(RT_MENU, 128), LoadResourceData(RT_ACCELERATOR, 128));
    EXPECT_NE(LoadResourceData(RT_TOOLBAR, 130), LoadResourceData(RT_DIALOG, 130));
    EXPECT_FALSE(HasResource(RT_MENU, 130));
    EXPECT_FALSE(HasResource(RT_TOOLBAR, 128));
    EXPECT_FALSE(HasResource(RT_MENU, 128 + 1));
    EXPECT_FALSE(LoadResourceData(RT_MENU, 128, 1031).has_value());  // only 1033 exists
    // A string type under which nothing is registered or built in.
    EXPECT_FALSE(HasResource("PLAYER", 2000));
    // A missing string gives empty text rather than an error.
    EXPECT_EQ(LoadStringResource(4711), "");
    EXPECT_TRUE(LoadBitmapResource(4711).isNull());
    EXPECT_TRUE(LoadIconImage(4711, 16).isNull());
}

// A registration under a string type is found under another case, but not under the numeric type
// with the same number.
TEST(Resources, RegisteredResourcesByStringTypeIgnoringCase) {
    const test::ScopedResource player("PLAYER", 2001, std::string("\x7f" "ELF"));
    EXPECT_EQ(LoadResourceData("player", 2001), std::optional<std::string>("\x7f" "ELF"));
    EXPECT_FALSE(HasResource("player", 2002));
    EXPECT_FALSE(HasResource(2001, 2001));
}

// Wraps text in the optional a provider returns, for comparisons.
std::optional<std::string> Bytes(const char* text) { return std::optional<std::string>(text); }

TEST(Resources, ARegistrationReplacesTheEarlierOneAndCanBeRemoved) {
    const std::optional<std::string> builtIn = LoadResourceData(RT_MENU, 128);
    ASSERT_TRUE(builtIn.has_value());
    const auto before = RegisteredResources();

    // Nothing was registered under this type and id, so the returned previous provider is empty.
    EXPECT_FALSE(RegisterResource("PAGE", 7, [] { return Bytes("first"); }));
    // Re-registering under a differently cased type returns the provider it replaced, which still
    // yields "first".
    const ResourceProvider replaced = RegisterResource("page", 7, [] { return Bytes("second"); });
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced(), Bytes("first"));
    EXPECT_EQ(LoadResourceData("PAGE", 7), Bytes("second")) << "the later registration answers";
    // A registration hides the built-in resource of its type and name, also when it has nothing.
    RegisterResource(RT_MENU, 128, [] { return std::optional<std::string>(); });
    EXPECT_FALSE(HasResource(RT_MENU, 128));
    // PAGE/7 and the menu 128 entry give two more registrations than the snapshot had.
    EXPECT_EQ(RegisteredResources().size(), before.size() + 2) << "one registration a type and name";

    EXPECT_TRUE(UnregisterResource(RT_MENU, 128));
    EXPECT_EQ(LoadResourceData(RT_MENU, 128), builtIn) << "the built-in resource shows again";
    EXPECT_FALSE(UnregisterResource(RT_MENU, 128)) << "nothing left to remove";
    // An empty provider removes, as a guard that puts back "nothing" does.
    EXPECT_TRUE(RegisterResource("PAGE", 7, ResourceProvider{}));
    EXPECT_FALSE(HasResource("PAGE", 7));
    EXPECT_EQ(RegisteredResources(), before);
}

// Each ScopedResource registers on construction and puts back the earlier registration on
// destruction, in reverse order. The empty "hidden" provider hides the type and id while it lives.
TEST(Resources, AScopedResourcePutsBackWhatWasRegisteredBefore) {
    const auto before = RegisteredResources();
    {
        const test::ScopedResource outer(2000, 2000, std::string("outer"));
        {
            const test::ScopedResource inner(2000, 2000, std::string("inner"));
            EXPECT_EQ(LoadResourceData(2000, 2000), Bytes("inner"));
            const test::ScopedResource hidden(2000, 2000, ResourceProvider{});
            EXPECT_FALSE(HasResource(2000, 2000));
        }
        EXPECT_EQ(LoadResourceData(2000, 2000), Bytes("outer"));
    }
    EXPECT_FALSE(HasResource(2000, 2000));
    EXPECT_EQ(RegisteredResources(), before);
}

TEST(Resources, ToolbarAndAcceleratorLayouts) {
    const std::string toolbar = *LoadResourceData(RT_TOOLBAR, 130);
    // An 8-byte header followed by nine 2-byte item ids. The 15 matches the strip height and the 9
    // the item count; two items are separators, which is why the strip holds seven images.
    ASSERT_EQ(toolbar.size(), 8u + 9 * 2);
    EXPECT_EQ(WordAt(toolbar, 0), 1);   // version
    EXPECT_EQ(WordAt(toolbar, 2), 16);  // button width
    EXPECT_EQ(WordAt(toolbar, 4), 15);
    EXPECT_EQ(WordAt(toolbar, 6), 9);
    EXPECT_EQ(WordAt(toolbar, 8), 32773);
    EXPECT_EQ(WordAt(toolbar, 8 + 3 * 2), 0);  // separator
    EXPECT_EQ(WordAt(toolbar, 8 + 8 * 2), 32780);

    const std::string table = *LoadResourceData(RT_ACCELERATOR, 128);
    // Accelerator entries are 8 bytes each: flags, key and command, one word each, then padding.
    // Only the last entry has the 0x80 end flag.
    ASSERT_EQ(table.size() % 8, 0u);
    const std::size_t entries = table.size() / 8;
    for (std::size_t i = 0; i < entries; ++i) {
        EXPECT_EQ((WordAt(table, i * 8) & 0x80) != 0, i + 1 == entries) << "end flag only on the last entry";
    }
    EXPECT_EQ(WordAt(table, 0), FVIRTKEY | FCONTROL);
    EXPECT_EQ(WordAt(table, 2), 'N');
    EXPECT_EQ(WordAt(table, 4), 57600);
}

TEST(Resources, MenuTemplateLayoutAndQtMenuFromOneDefinition) {
    const std::string bytes = *LoadResourceData(RT_MENU, 179);
    // Header, then the popup: flags (MF_POPUP | MF_END), its UTF-16 title, then its items.
    EXPECT_EQ(WordAt(bytes, 0), 0);
    EXPECT_EQ(WordAt(bytes, 2), 0);
    EXPECT_EQ(WordAt(bytes, 4), MF_POPUP | MF_END);
    std::size_t offset = 6;
    while (WordAt(bytes, offset) != 0) offset += 2;
    offset += 2;
    EXPECT_EQ(WordAt(bytes, offset), 0);           // first item's flags
    EXPECT_EQ(WordAt(bytes, offset + 2), 32784);   // "Resize Selected Only"
    // After the item's flags and id comes the first UTF-16 unit of its title.
    EXPECT_EQ(WordAt(bytes, offset + 4), 'R');

    const std::optional<MenuDefinition> definition = FindMenuDefinition(179);
    ASSERT_TRUE(definition.has_value());
    // The QMenu is built from the same definition as the bytes above: nine actions, each with a
    // commandId property, and the third one a separator.
    QMenu* menu = CreateMenuFromDefinition(definition->items.at(0), nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 9);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Resize Selected Only"));
    EXPECT_EQ(actions[0]->property("commandId").toInt(), 32784);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[8]->property("commandId").toInt(), 32795);
    // With no parent the menu has no Qt owner, so the test deletes it.
    delete menu;
}

// A 6 x 1 picture from a row of colours (transparent where alpha is 0).
QImage Row(std::initializer_list<QRgb> pixels) {
    // The width is the number of colours given, and ARGB32 keeps each pixel's alpha.
    QImage row(static_cast<int>(pixels.size()), 1, QImage::Format_ARGB32);
    int x = 0;
    for (const QRgb pixel : pixels) row.setPixel(x++, 0, pixel);
    return row;
}

// Key pixels and transparent ones are never in the shape; dark and coloured pixels are. Light
// tones such as paper are left out unless the picture has nothing else, and then every non-key
// pixel counts. Ink at alpha 40 is left out as well.
TEST(DisabledShape, DarkPartsOnlyUnlessThePictureIsAllLight) {
    constexpr QRgb kWhiteKey = qRgb(255, 255, 255);
    constexpr QRgb kInk = qRgb(0x26, 0x31, 0x3D);
    constexpr QRgb kPaper = qRgb(0xF4, 0xF4, 0xF2);
    constexpr QRgb kBlue = qRgb(0x3B, 0x7D, 0xD8);
    constexpr QRgb kAmber = qRgb(0xF2, 0xB2, 0x33);
    constexpr QRgb kClear = qRgba(0, 0, 0, 0);
    const struct {
        const char* name;
        QImage picture;
        std::vector<bool> shape;
    } cases[] = {
        {"ink, paper and colours on the key", Row({kWhiteKey, kInk, kPaper, kBlue, kAmber, kWhiteKey}),
         {false, true, false, true, true, false}},
        {"a picture of light tones only is whole", Row({kWhiteKey, kPaper, kPaper, qRgb(230, 230, 230), kWhiteKey, kWhiteKey}),
         {false, true, true, true, false, false}},
        {"transparent pixels never count", Row({kClear, kInk, kClear, kPaper, qRgba(0x26, 0x31, 0x3D, 40), kBlue}),
         {false, true, false, false, false, true}},
        {"nothing but the key", Row({kWhiteKey, kWhiteKey, kWhiteKey, kWhiteKey, kWhiteKey, kWhiteKey}),
         {false, false, false, false, false, false}},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(DisabledShape(entry.picture, MakeColorRef(255, 255, 255)), entry.shape) << entry.name;
    }
    // The key is whatever colour the caller names.
    EXPECT_EQ(DisabledShape(Row({kBlue, kInk, kBlue, kBlue, kBlue, kBlue}), MakeColorRef(0x3B, 0x7D, 0xD8)),
              (std::vector<bool>{false, true, false, false, false, false}));
}

// A red 4 × 4 square sits on white inside an 8 × 8 picture, drawn onto a 10 × 10 target filled
// with the 3D face colour. No red may remain. The square's top-left pixel (2,2) is in shadow, and
// (6,6), one pixel right and down from its last pixel (5,5), is in highlight. Both corners stay
// the face colour.
TEST(DrawDisabledEmbossed, ShowsNoneOfThePicturesColours) {
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(Qt::white));
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x) picture.setPixel(x, y, qRgb(200, 30, 40));
    }
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(ToQColor(face));
    QPainter painter(&target);
    DrawDisabledEmbossed(painter, QPoint(0, 0), picture, MakeColorRef(255, 255, 255));
    painter.end();
    const QRgb faceRgb = ToQColor(face).rgb();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_NE(target.pixel(x, y), qRgb(200, 30, 40)) << x << "," << y;
    }
    EXPECT_EQ(target.pixel(2, 2), SysQColor(COLOR_BTNSHADOW).rgb());    // the shape in shadow
    EXPECT_EQ(target.pixel(6, 6), SysQColor(COLOR_BTNHIGHLIGHT).rgb()); // its highlight, right and down
    EXPECT_EQ(target.pixel(0, 0), faceRgb);                              // the key stays background
    EXPECT_EQ(target.pixel(8, 8), faceRgb);
}

}  // namespace
}  // namespace kelvara
