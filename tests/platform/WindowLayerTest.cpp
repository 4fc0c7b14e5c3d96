/*
 * Checks the window layer's control ids, default buttons, click handlers and dialog-unit sizes.
 * Controls are tagged with SetControlId or NewControl and looked up with FindControl. The lookup
 * reaches nested descendants but stops at any widget marked with MarkWindowBoundary unless the
 * search starts at it. EnableIds and OnClicked resolve their ids through the same lookup.
 */
#include "platform/ui/Window.h"

#include "platform/FileException.h"
#include "platform/ui/FakeServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cerrno>

namespace kelvara {
namespace {

TEST(FindControl, StopsAtWindowBoundaries) {
    QWidget frame;
    auto* form = new QWidget(&frame);
    auto* view = new QPushButton(QStringLiteral("view"), form);
    SetControlId(view, 1016);
    auto* results = new QWidget(&frame);
    MarkWindowBoundary(results);
    auto* browser = new QWidget(results);
    SetControlId(browser, 1016);
    auto* nested = new QWidget(new QWidget(form));
    SetControlId(nested, 1017);

    // The browser shares id 1016 with view but sits behind a boundary, so only view is found from
    // the frame.
    EXPECT_EQ(FindControl(&frame, 1016), view);
    EXPECT_EQ(FindControl(results, 1016), browser);
    // A grandchild is found, so the search goes deeper than direct children.
    EXPECT_EQ(FindControl(form, 1017), nested);
    EXPECT_EQ(FindControl(results, 1017), nullptr);
    EXPECT_EQ(FindControl(&frame, 9999), nullptr);
    // FindControlAs returns null when the widget found is not of the requested type.
    EXPECT_EQ(FindControlAs<QPushButton>(results, 1016), nullptr);  // wrong kind
}

TEST(FindControl, NewControlsCarryTheirIdsAndEnableIdsStaysInsideTheWindow) {
    QWidget window;
    auto* run = NewControl<QPushButton>(1005, "Resize All", &window);
    auto* edit = NewControl<QLineEdit>(1000, &window);
    auto* other = new QWidget(&window);
    MarkWindowBoundary(other);
    auto* foreign = NewControl<QPushButton>(1005, "elsewhere", other);
    EXPECT_EQ(run->text(), QStringLiteral("Resize All"));
    EXPECT_EQ(FindControl(&window, 1005), run);
    EXPECT_EQ(FindControl(&window, 1000), edit);

    // Ids that name no control are skipped. The lookup stops at the boundary, so the foreign
    // button with the same id stays enabled.
    EnableIds(&window, {1005, 1000, 4242}, false);  // 4242 names nothing
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(foreign->isEnabled());
    EnableIds(&window, {1000}, true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_FALSE(run->isEnabled());
}

// A plain QWidget form, so Return pressing the default button must come from SetDefaultButton
// rather than from QDialog.
class DefaultButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&form_);
        edit_ = new QLineEdit;
        other_ = new QPushButton(QStringLiteral("Other"));
        run_ = new QPushButton(QStringLiteral("Resize All"));
        layout->addWidget(edit_);
        layout->addWidget(other_);
        layout->addWidget(run_);
        SetDefaultButton(&form_, run_);
        form_.show();
        // The form is made the active window so key events are handled as in a focused window.
        QApplication::setActiveWindow(&form_);
    }

    void PressEnter(QWidget* focus) {
        focus->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
    }

    QWidget form_;  // a form, not a dialog
    QLineEdit* edit_ = nullptr;
    QPushButton* other_ = nullptr;
    QPushButton* run_ = nullptr;
};

TEST_F(DefaultButtonTest, EnterInAnEditPressesTheDefaultButton) {
    QSignalSpy run(run_, &QPushButton::clicked);
    PressEnter(edit_);
    EXPECT_EQ(run.count(), 1);
    EXPECT_EQ(DefaultButton(&form_), run_);
}

// A focused button takes Enter itself and the default button stays unpressed.
TEST_F(DefaultButtonTest, EnterOnAFocusedButtonPressesThatButton) {
    QSignalSpy run(run_, &QPushButton::clicked);
    QSignalSpy other(other_, &QPushButton::clicked);
    PressEnter(other_);
    EXPECT_EQ(other.count(), 1);
    EXPECT_EQ(run.count(), 0);
}

TEST_F(DefaultButtonTest, DisabledDefaultButtonIsNotPressed) {
    QSignalSpy run(run_, &QPushButton::clicked);
    run_->setEnabled(false);
    PressEnter(edit_);
    EXPECT_EQ(run.count(), 0);
}

TEST(RunCommand, FileExceptionBecomesAMessageBox) {
    FakeServices services;
    QWidget window;
    auto* button = new QPushButton(&window);
    SetControlId(button, 1002);
    // OnClicked returns false when no control has the id. A FileException thrown by the handler is
    // caught and shown in a message box through the installed fake services. For ENOENT it reads
    // "was not found".
    ASSERT_TRUE(OnClicked(&window, 1002, [] { throw FileException("/photos/a.jpg", ENOENT); }));
    EXPECT_FALSE(OnClicked(&window, 4242, [] {}));
    button->click();
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, "/photos/a.jpg was not found.");
    EXPECT_EQ(FileExceptionMessage("/x", EACCES), "/x could not be accessed.");
}

TEST(DialogUnits, FixedBaseUnits) {
    // The horizontal scale is 3 pixels per 2 units and the vertical scale is 13 pixels per 8,
    // rounded to the nearest pixel. So 4x8 gives 6x13, and 276 units give 448.5 pixels, which
    // rounds to 449.
    EXPECT_EQ(DialogUnitsToPixels(4, 8), QSize(6, 13));
    EXPECT_EQ(DialogUnitsToPixels(402, 276), QSize(603, 449));
    QWidget window;
    // Sets both the window title and the size, 186 by 170 dialog units, for the template numbered
    // 140.
    ApplyDialogTemplateSize(&window, 140);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Select a template"));
    EXPECT_EQ(window.size(), DialogUnitsToPixels(186, 170));
}

}  // namespace
}  // namespace kelvara
