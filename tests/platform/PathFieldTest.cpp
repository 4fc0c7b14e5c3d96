#include "platform/ui/PathField.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include "platform/ui/Window.h"

namespace kelvara {
namespace {

const QString kMark(QChar(0xFFFD));

// A path is shown as UTF-8, every byte that is no part of a well-formed character marked.
TEST(PathField, BytesThatAreNotUtf8AreShownMarked) {
    const struct {
        const char* name;
        std::string path;
        QString shown;
    } cases[] = {
        {"UTF-8", "/m/caf\xc3\xa9", QStringLiteral("/m/caf") + QChar(0xE9)},
        {"Latin-1", "/m/caf\xe9", QStringLiteral("/m/caf") + kMark},
        {"two stray bytes", "a\xff\xfe" "b", QStringLiteral("a") + kMark + kMark + QStringLiteral("b")},
        {"an overlong slash", "a\xc0\xaf", QStringLiteral("a") + kMark + kMark},
        {"a cut character", "a\xe2\x82", QStringLiteral("a") + kMark + kMark},
        {"a surrogate", "\xed\xa0\x80", kMark + kMark + kMark},
        {"outside the plane", "\xf4\x90\x80\x80", kMark + kMark + kMark + kMark},
        {"a character outside the first plane", "\xf0\x9f\x93\xb7", QString::fromUtf8("\xf0\x9f\x93\xb7")},
    };
    for (const auto& c : cases) EXPECT_EQ(PathDisplayText(c.path), c.shown) << c.name;
}

// Only what is typed replaces bytes: the unchanged start and end of the shown text keep the
// original's bytes, whole characters at a time.
TEST(PathField, OnlyTheTypedPartReplacesTheBytes) {
    const std::string latin = "/m/caf\xe9";
    const std::string photo = "/m/\xf0\x9f\x93\xb7";
    const struct {
        const char* name;
        std::string original;
        QString text;
        std::string path;
    } cases[] = {
        {"unchanged", latin, QStringLiteral("/m/caf") + kMark, latin},
        {"a sub-folder added", latin, QStringLiteral("/m/caf") + kMark + QStringLiteral("/2004"), latin + "/2004"},
        {"the start changed", latin, QStringLiteral("/media/caf") + kMark, "/media/caf\xe9"},
        {"the mark retyped", latin, QStringLiteral("/m/caf") + QChar(0xE9), "/m/caf\xc3\xa9"},
        {"the mark deleted", latin, QStringLiteral("/m/caf"), "/m/caf"},
        {"all replaced", latin, QStringLiteral("/tmp"), "/tmp"},
        {"emptied", latin, QString(), ""},
        {"between two marks", "\xe9\xe9", kMark + QStringLiteral("x") + kMark, "\xe9x\xe9"},
        {"after a character of two units", photo, QString::fromUtf8("/m/\xf0\x9f\x93\xb7/x"), photo + "/x"},
        {"half a character of two units", photo, QStringLiteral("/m/") + QString::fromUtf8("\xf0\x9f\x93\xb7").left(1),
         "/m/" + QString::fromUtf8("\xf0\x9f\x93\xb7").left(1).toStdString()},
    };
    for (const auto& c : cases) EXPECT_EQ(PathAfterEdit(c.original, c.text), c.path) << c.name;
}

// The window text of a path field is its path: what the data exchange reads and writes.
TEST(PathField, AnEditMadeAPathFieldKeepsTheBytesThroughItsWindowText) {
    const std::string path = "/m/caf\xe9/photos";
    QLineEdit plain;
    SetWindowText(&plain, path);
    EXPECT_NE(WindowText(&plain), path);  // an ordinary field holds text

    QLineEdit field;
    MakePathField(&field);
    EXPECT_TRUE(IsPathField(&field));
    EXPECT_FALSE(IsPathField(&plain));
    SetWindowText(&field, path);
    EXPECT_EQ(field.text(), QStringLiteral("/m/caf") + kMark + QStringLiteral("/photos"));
    EXPECT_EQ(WindowText(&field), path);
    EXPECT_EQ(PathText(&field), path);

    // Read while the text changes, as the handlers of the change do.
    std::string seen;
    QObject::connect(&field, &QLineEdit::textChanged, [&] { seen = PathText(&field); });
    SetPathText(&field, "/x/\xe9");
    EXPECT_EQ(seen, "/x/\xe9");
    field.end(false);
    field.insert(QStringLiteral("/y"));
    EXPECT_EQ(PathText(&field), "/x/\xe9/y");
}

}  // namespace
}  // namespace kelvara
