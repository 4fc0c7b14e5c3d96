/*
 * Checks ImageButton's attached drop-down menu: AttachMenu loads a menu by id, and the chosen
 * item's command reaches the target as a WM_COMMAND handled by an Inbox. Each test queues a
 * zero-delay timer before click(), so its lambda runs while the popup is open and drives it with
 * keys. The checks after click() show the menu has run and closed by the time click() returns.
 */
#include "controls/ImageButton.h"

#include "controls/VeskMenu.h"
#include "platform/ui/SystemColors.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(ImageButtonMenu, TheChosenItemsIdReachesTheTarget) {
    std::vector<int> received;
    Inbox target;
    target.On<WM_COMMAND>([&](WM_COMMAND& message) { received.push_back(message.command); });
    ImageButton button(QStringLiteral("Folder"));
    ASSERT_EQ(button.AttachMenu(144, target.Handle(), true, 130, QSize(16, 15), GetSysColor(COLOR_3DFACE)),
              ImageButton::kOk);
    // An unknown menu id is refused with kNoResource; the valid menu is attached again afterwards
    // so the click below uses it.
    EXPECT_EQ(button.AttachMenu(4711, target.Handle(), true, 0, QSize(16, 15), 0), ImageButton::kNoResource);
    ASSERT_EQ(button.AttachMenu(144, target.Handle(), true, 130, QSize(16, 15), GetSysColor(COLOR_3DFACE)),
              ImageButton::kOk);
    button.show();

    bool shownPressed = false;
    // While the menu is open: the button looks pressed; choose "New Folder..." by its key and Enter.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        shownPressed = button.IsMenuShown();
        // Three Down presses from the top reach "New Folder...", whose command the test expects to
        // be 32771.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    button.click();
    EXPECT_TRUE(shownPressed);
    EXPECT_FALSE(button.IsMenuShown());
    // The command may arrive after click() returns, so the check retries for up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t{1}, 5000);
    EXPECT_EQ(received[0], 32771);  // "New Folder..."
}

TEST(ImageButtonMenu, ClosingTheMenuPostsNothing) {
    int received = 0;
    Inbox target;
    target.On<WM_COMMAND>([&](WM_COMMAND&) { ++received; });
    ImageButton button(QStringLiteral("Photos"));
    ASSERT_EQ(button.AttachMenu(179, target.Handle(), false, 0, QSize(16, 15), 0), ImageButton::kOk);
    button.show();
    QTimer::singleShot(0, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
    });
    button.click();
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 0);
    // Menu id 0 with kNoWindow detaches the menu: the call succeeds and AttachedMenu is null
    // afterwards.
    EXPECT_EQ(button.AttachMenu(0, kNoWindow, true, 0, QSize(), 0), ImageButton::kOk);
    EXPECT_EQ(button.AttachedMenu(), nullptr);
}

}  // namespace
}  // namespace kelvara
