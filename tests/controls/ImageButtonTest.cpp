/*
 * Checks ImageButton's painting and input handling by grabbing the widget into an RGB32 image and
 * probing single pixels or the bounding box of one colour. The fixture puts a 100 x 40 button at
 * (10, 10) in a 200 x 100 window and paints its idle, focused and hot faces in colours of their
 * own. One probe therefore shows which slot drew the face. Mouse, enter and leave events go
 * straight to the widget through sendEvent, so each check sees their effect at once. The
 * auto-repeat timer is fired by calling OnRepeatTimer rather than by waiting.
 */
#include "controls/ImageButton.h"

#include "platform/ui/FakeServices.h"
#include "platform/ui/Services.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kelvara {
namespace {

constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);
constexpr QRgb kRed = qRgb(220, 20, 20);
constexpr QRgb kBlue = qRgb(20, 20, 220);
// Face colours no style uses, so a probe tells the slots apart.
constexpr COLORREF kHotFace = MakeColorRef(250, 200, 120);
constexpr COLORREF kIdleFace = MakeColorRef(120, 200, 250);
constexpr COLORREF kFocusedFace = MakeColorRef(200, 250, 120);

// A 16 x 16 picture keyed on white: a red 8 x 8 square in the middle, a blue line under it.
QImage TestPicture() {
    // White is the key colour the tests pass, so only the red square at 4..11 on both axes and the
    // blue row at y 13, x 2..13, are expected to be drawn.
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 4; y < 12; ++y) {
        for (int x = 4; x < 12; ++x) picture.setPixel(x, y, kRed);
    }
    for (int x = 2; x < 14; ++x) picture.setPixel(x, 13, kBlue);
    return picture;
}

// A 16 x 16 icon: transparent, with an opaque green square in the middle.
QImage TestIcon() {
    // ARGB32 keeps the alpha, so the transparent fill stays see-through around the opaque square
    // at 4..11.
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 4; y < 12; ++y) {
        for (int x = 4; x < 12; ++x) icon.setPixel(x, y, qRgb(0, 255, 0));
    }
    return icon;
}

// qRgb adds full alpha, so the result compares equal to pixels read from the RGB32 grabs.
QRgb Rgb(COLORREF color) { return qRgb(RedOf(color), GreenOf(color), BlueOf(color)); }

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // button is the button that changed and held the buttons down after the event, so a release
    // passes NoButton as held; the global point is mapped from the widget point.
    QMouseEvent event{type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier};
    QApplication::sendEvent(widget, &event);
}

void SendEnter(QWidget* widget, QPoint at) {
    QEnterEvent event{QPointF(at), QPointF(at), QPointF(widget->mapToGlobal(at))};
    QApplication::sendEvent(widget, &event);
}

void SendLeave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

void Press(QWidget* widget, QPoint at) { SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
void Release(QWidget* widget, QPoint at) { SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

// A window holding one 100 x 40 button at (10, 10), its faces in the probe colours.
class ImageButtonTest : public ::testing::Test {
protected:
    // The button is a child of window_, which deletes it; button_ only points at it.
    ImageButtonTest() {
        window_.resize(200, 100);
        button_ = new ImageButton(&window_);
        button_->setGeometry(10, 10, 100, 40);
        button_->SetColorSlot(ImageButton::kBackgroundHot, kHotFace);
        button_->SetColorSlot(ImageButton::kBackgroundIdle, kIdleFace);
        button_->SetColorSlot(ImageButton::kBackgroundFocused, kFocusedFace);
    }

    // grab() renders the widget whether or not it is shown, and the conversion lets pixel()
    // results compare with qRgb values.
    QImage Render() const { return button_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QPoint Centre() const { return button_->rect().center(); }

    // Shows and activates the window so the button can hold the keyboard focus.
    void ShowActive() {
        window_.show();
        window_.activateWindow();
        // setActiveWindow and processEvents let the activation take effect before a test moves the
        // focus.
        QApplication::setActiveWindow(&window_);
        QApplication::processEvents();
    }

    QWidget window_;
    ImageButton* button_ = nullptr;
};

// The bounding box of the pixels of one colour, to find where the picture went.
QRect PixelsOf(const QImage& image, QRgb color) {
    // A default QRect is null and |= with it yields the other rect, so the box grows from the
    // first match; with no match the result equals QRect().
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == color) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST_F(ImageButtonTest, WhiteKeyShowsTheFaceAndThePictureIsCentredWithoutCaption) {
    ASSERT_EQ(button_->SetBitmapHandles(TestPicture(), kWhite, QImage(), 0), ImageButton::kOk);
    const QImage shot = Render();
    // Centred: (100 - 16) / 2 = 42, (40 - 16) / 2 = 12.
    EXPECT_EQ(PixelsOf(shot, kRed), QRect(42 + 4, 12 + 4, 8, 8));
    EXPECT_EQ(shot.pixel(42 + 1, 12 + 1), Rgb(kIdleFace)) << "white of the picture";
    EXPECT_EQ(shot.pixel(42 + 15, 12 + 15), Rgb(kIdleFace));
    // The keyed white gives way to the face, so no pure white is left anywhere in the picture's 16
    // x 16 area.
    EXPECT_EQ(PixelsOf(shot.copy(42, 12, 16, 16), qRgb(255, 255, 255)), QRect()) << "no white is left";
}

TEST_F(ImageButtonTest, FaceTakesTheIdleFocusedAndHotSlots) {
    ShowActive();
    button_->clearFocus();  // the window hands its only control the focus when it is activated
    const QPoint face(20, 20);
    EXPECT_EQ(Render().pixel(face), Rgb(kIdleFace));

    button_->setFocus();
    ASSERT_TRUE(button_->hasFocus());
    EXPECT_EQ(Render().pixel(face), Rgb(kFocusedFace));

    SendEnter(button_, Centre());
    EXPECT_TRUE(button_->IsHot());
    EXPECT_EQ(Render().pixel(face), Rgb(kHotFace));

    SendLeave(button_);
    EXPECT_FALSE(button_->IsHot());
    EXPECT_EQ(Render().pixel(face), Rgb(kFocusedFace));

    button_->clearFocus();
    // With the focus gone, the face must fall back to the idle slot once the mouse moves away.
    SendMouse(button_, QEvent::MouseMove, Centre(), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(button_->IsHot()) << "a plain move over the button lights it up too";
    SendMouse(button_, QEvent::MouseMove, QPoint(150, 20), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(button_->IsHot());
    EXPECT_EQ(Render().pixel(face), Rgb(kIdleFace));

    button_->setDown(true);
    EXPECT_EQ(Render().pixel(face), Rgb(kHotFace)) << "pressed uses the hot slot";
}

TEST_F(ImageButtonTest, NoHoverWhileTheLeftButtonIsHeldFromOutside) {
    // Pressed on the window outside the button, then dragged over it.
    Press(&window_, QPoint(150, 80));
    // The move carries LeftButton as held, as a drag begun on the window would, and that alone
    // keeps the button from lighting up or going down.
    SendMouse(button_, QEvent::MouseMove, Centre(), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(button_->IsHot());
    EXPECT_FALSE(button_->isDown());
    EXPECT_EQ(Render().pixel(20, 20), Rgb(kIdleFace));

    // Released over it: now it lights up.
    Release(&window_, QPoint(150, 80));
    SendMouse(button_, QEvent::MouseMove, Centre(), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(button_->IsHot());
    EXPECT_EQ(Render().pixel(20, 20), Rgb(kHotFace));
}

TEST_F(ImageButtonTest, OnlyAFlatEnabledButtonBecomesHot) {
    // A button that is not flat never becomes hot on enter.
    button_->SetFlatMode(false);
    SendEnter(button_, Centre());
    EXPECT_FALSE(button_->IsHot());

    button_->SetFlatMode(true);
    button_->setEnabled(false);
    SendEnter(button_, Centre());
    EXPECT_FALSE(button_->IsHot());

    button_->setEnabled(true);
    SendEnter(button_, Centre());
    ASSERT_TRUE(button_->IsHot());
    button_->setEnabled(false);
    EXPECT_FALSE(button_->IsHot()) << "disabling ends the hover";

    // While no window of the program is active, hover needs hoverWhenInactive.
    button_->setEnabled(true);
    // The window was never shown in this test, so no window of the program is active.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    button_->SetHoverWhenInactive(false);
    SendEnter(button_, Centre());
    EXPECT_FALSE(button_->IsHot());
    button_->SetHoverWhenInactive(true);
    SendEnter(button_, Centre());
    EXPECT_TRUE(button_->IsHot());
}

TEST_F(ImageButtonTest, DisabledShowsNoneOfThePicturesColours) {
    button_->setText("Go");
    button_->SetColorSlot(ImageButton::kForegroundIdle, MakeColorRef(255, 0, 255));
    ASSERT_EQ(button_->SetBitmapHandles(TestPicture(), kWhite, QImage(), 0), ImageButton::kOk);
    button_->setEnabled(false);
    const QImage shot = Render();
    EXPECT_EQ(PixelsOf(shot, kRed), QRect());
    EXPECT_EQ(PixelsOf(shot, kBlue), QRect());
    EXPECT_EQ(PixelsOf(shot, qRgb(255, 0, 255)), QRect()) << "the caption is not in its enabled colour";
    // The picture's shape is there, embossed in the shadow colour at its place (left, caption beside).
    const QRgb shadow = SysQColor(COLOR_BTNSHADOW).rgb();
    // Offset (6, 6) lies in the red square, now in the shadow colour. Offset (12, 12) is just past
    // the square's last pixel (11, 11), where the highlight copy drawn one pixel down and right
    // shows.
    EXPECT_EQ(shot.pixel(3 + 6, 12 + 6), shadow);
    EXPECT_EQ(shot.pixel(3 + 12, 12 + 12), SysQColor(COLOR_BTNHIGHLIGHT).rgb()) << "the highlight, one pixel down-right";
    // The caption is drawn too, in the two disabled colours.
    EXPECT_FALSE(PixelsOf(shot.copy(22, 2, 76, 36), shadow).isEmpty());
}

TEST_F(ImageButtonTest, ADisabledPictureOnALightFillKeepsItsOutlineInsteadOfBecomingABlock) {
    // The interface toggle, disabled while a run goes: a window on a near-white fill.
    ASSERT_EQ(button_->SetBitmapsById(142, kWhite, 0, 0), ImageButton::kOk);
    button_->setEnabled(false);
    // The crop assumes a 32 x 32 picture, centred at ((100 - 32) / 2, (40 - 32) / 2) = (34, 4).
    const QImage picture = Render().copy(34, 4, 32, 32);
    int shadow = 0;
    int face = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == SysQColor(COLOR_BTNSHADOW).rgb()) ++shadow;
            if (picture.pixel(x, y) == Rgb(kIdleFace)) ++face;
        }
    }
    // Of the 1024 pixels, more than 128 and fewer than 614 must be shadow, and more than 204 must
    // be idle face.
    const int area = picture.width() * picture.height();
    EXPECT_GT(shadow, area / 8) << "the outline and the dark details are embossed";
    EXPECT_LT(shadow, area * 6 / 10) << "not one grey block";
    EXPECT_GT(face, area / 5) << "the light fill shows the face: " << face;
    // The window's frame is in shadow, a point of its light fill is face.
    EXPECT_EQ(picture.pixel(2, 16), SysQColor(COLOR_BTNSHADOW).rgb());
    EXPECT_EQ(picture.pixel(9, 26), Rgb(kIdleFace));
}

TEST_F(ImageButtonTest, DisabledIconIsEmbossedAndIdleIconIsTheGreyCopy) {
    const QImage icon = TestIcon();
    ASSERT_EQ(button_->SetIconHandles(icon, CreateGrayIcon(icon)), ImageButton::kOk);
    // 0.587 * 255 = 149.685 truncates to 149: the grey copy of pure green, by the same weights as
    // CreateGrayIcon.
    const int grey = static_cast<int>(0.587 * 255);
    // (50, 20) lies inside the green square, which spans 46..53 across and 16..23 down.
    EXPECT_EQ(Render().pixel(42 + 8, 12 + 8), qRgb(grey, grey, grey)) << "idle";
    EXPECT_EQ(Render().pixel(42 + 1, 12 + 1), Rgb(kIdleFace)) << "transparent parts show the face";
    SendEnter(button_, Centre());
    // Hot shows the colour icon instead of the grey copy.
    EXPECT_EQ(Render().pixel(42 + 8, 12 + 8), qRgb(0, 255, 0)) << "hot";
    button_->setEnabled(false);
    const QImage shot = Render();
    EXPECT_EQ(PixelsOf(shot, qRgb(0, 255, 0)), QRect());
    EXPECT_EQ(PixelsOf(shot, qRgb(grey, grey, grey)), QRect());
    // Disabled draws neither icon's colours; the square's shape appears in the shadow colour.
    EXPECT_EQ(shot.pixel(42 + 8, 12 + 8), SysQColor(COLOR_BTNSHADOW).rgb());
}

TEST_F(ImageButtonTest, PictureFollowsTheAlignmentAndMovesWhenPushedButNotWhenChecked) {
    button_->setText("Go");
    ASSERT_EQ(button_->SetBitmapHandles(TestPicture(), kWhite, QImage(), 0), ImageButton::kOk);
    const struct {
        int alignment;
        QPoint picture;
    } cases[] = {{kImageLeft, {3, 12}}, {kImageAbove, {42, 3}}, {kImageRight, {81, 12}}};
    // These are the positions PlaceImage gives for a 100 x 40 item, and each pass renders again
    // after the alignment changes.
    for (const auto& test : cases) {
        ASSERT_EQ(button_->SetImageAlignment(test.alignment), ImageButton::kOk);
        EXPECT_EQ(PixelsOf(Render(), kRed), QRect(test.picture + QPoint(4, 4), QSize(8, 8))) << test.alignment;
    }
    button_->SetImageAlignment(kImageLeft);
    button_->setDown(true);
    // Pushed moves the picture one pixel right and down: 3 + 4 + 1 and 12 + 4 + 1.
    EXPECT_EQ(PixelsOf(Render(), kRed), QRect(QPoint(3 + 5, 12 + 5), QSize(8, 8))) << "pushed";
    button_->setDown(false);
    button_->setCheckable(true);
    // Checked leaves the picture at 3 + 4, 12 + 4 while the face still takes the hot slot.
    button_->SetChecked(1);
    const QImage checked = Render();
    EXPECT_EQ(PixelsOf(checked, kRed), QRect(QPoint(3 + 4, 12 + 4), QSize(8, 8))) << "checked";
    EXPECT_EQ(checked.pixel(30, 3), Rgb(kHotFace)) << "checked looks pressed";
}

TEST_F(ImageButtonTest, CheckBoxModeTogglesOncePerClick) {
    button_->setCheckable(true);
    int clicks = 0;
    QObject::connect(button_, &QAbstractButton::clicked, [&] { ++clicks; });
    Press(button_, Centre());
    Release(button_, Centre());
    EXPECT_TRUE(button_->IsChecked());
    EXPECT_EQ(clicks, 1);
    Press(button_, Centre());
    Release(button_, Centre());
    EXPECT_FALSE(button_->IsChecked());
    EXPECT_EQ(clicks, 2);

    // Outside check-box mode the check cannot be set.
    button_->setCheckable(false);
    // SetChecked reports kOk even when, outside check-box mode, it leaves the button unchecked.
    EXPECT_EQ(button_->SetChecked(1), ImageButton::kOk);
    EXPECT_FALSE(button_->IsChecked());
}

TEST_F(ImageButtonTest, ADoubleClickIsTwoClicks) {
    int clicks = 0;
    QObject::connect(button_, &QAbstractButton::clicked, [&] { ++clicks; });
    Press(button_, Centre());
    Release(button_, Centre());
    // The double-click event acts as the second press, so the release after it completes the
    // second click.
    SendMouse(button_, QEvent::MouseButtonDblClick, Centre(), Qt::LeftButton, Qt::LeftButton);
    Release(button_, Centre());
    EXPECT_EQ(clicks, 2);
}

TEST(ImageButtonFocusTest, DisablingMovesTheFocusOnlyFromTheFocusedButton) {
    QWidget window;
    auto* first = new ImageButton(QStringLiteral("first"), &window);
    auto* second = new ImageButton(QStringLiteral("second"), &window);
    auto* third = new ImageButton(QStringLiteral("third"), &window);
    second->move(0, 40);
    third->move(0, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    ASSERT_EQ(window.focusWidget(), first);

    second->setEnabled(false);
    EXPECT_EQ(window.focusWidget(), first) << "an unfocused button leaves the focus where it was";

    // second is disabled by now, so the focus passes over it to third.
    first->setEnabled(false);
    EXPECT_EQ(window.focusWidget(), third) << "the focused button hands it to the next enabled tab item";
}

TEST_F(ImageButtonTest, DefaultAndFocusedNonFlatButtonsHaveABlackFrame) {
    button_->SetFlatMode(false);
    // (0, 0) and (99, 39) are the button's first and last pixels, where the frame runs.
    EXPECT_NE(Render().pixel(0, 0), qRgb(0, 0, 0));
    button_->setDefault(true);
    EXPECT_TRUE(button_->IsDefaultButton());
    EXPECT_EQ(Render().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Render().pixel(99, 39), qRgb(0, 0, 0));
    button_->setDefault(false);
    EXPECT_NE(Render().pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(ImageButtonTest, ColourSlotsAndTheirResultCodes) {
    COLORREF color = 0;
    // Slot 6 is refused by get, set and shift alike with kInvalidSlot.
    EXPECT_EQ(button_->SetColorSlot(6, 0), ImageButton::kInvalidSlot);
    EXPECT_EQ(button_->GetColorSlot(6, &color), ImageButton::kInvalidSlot);
    EXPECT_EQ(button_->ShiftColorSlot(6, 30), ImageButton::kInvalidSlot);

    ASSERT_EQ(button_->SetColorSlot(0, MakeColorRef(240, 230, 220)), ImageButton::kOk);
    // Shifts are accepted only within -255..255; 256 and -256 are refused.
    EXPECT_EQ(button_->ShiftColorSlot(0, 256), ImageButton::kInvalidShift);
    EXPECT_EQ(button_->ShiftColorSlot(0, -256), ImageButton::kInvalidShift);
    ASSERT_EQ(button_->GetColorSlot(0, &color), ImageButton::kOk);
    EXPECT_EQ(color, MakeColorRef(240, 230, 220)) << "a refused shift changes nothing";

    // (240, 230, 220) + 30: red has room for 15 only, so all three channels move by 15 to (255,
    // 245, 235).
    ASSERT_EQ(button_->ShiftColorSlot(0, 30), ImageButton::kOk);
    button_->GetColorSlot(0, &color);
    EXPECT_EQ(color, MakeColorRef(255, 245, 235));
    SendEnter(button_, Centre());
    EXPECT_EQ(Render().pixel(20, 20), qRgb(255, 245, 235)) << "the shifted slot is the hot face";

    ASSERT_EQ(button_->ResetColors(), ImageButton::kOk);
    for (int slot = 0; slot < ImageButton::kColorSlotCount; ++slot) {
        button_->GetColorSlot(slot, &color);
        // After a reset even slots hold the system button face and odd slots the button text
        // colour.
        EXPECT_EQ(color, GetSysColor(slot % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT)) << slot;
    }
}

TEST_F(ImageButtonTest, SetterResultCodes) {
    EXPECT_EQ(button_->SetImageAlignment(3), ImageButton::kInvalidAlignment);
    EXPECT_EQ(button_->SetImageAlignment(-1), ImageButton::kInvalidAlignment);
    EXPECT_EQ(button_->SetImageAlignment(kImageRight), ImageButton::kOk);

    // An unknown cursor id fails and sets no cursor; a known one sets it, and 0 takes it away
    // again.
    EXPECT_EQ(button_->SetHoverCursor(12345), ImageButton::kNoResource);
    EXPECT_FALSE(button_->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(button_->SetHoverCursor(32649), ImageButton::kOk);
    EXPECT_EQ(button_->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button_->SetHoverCursor(0), ImageButton::kOk);
    EXPECT_FALSE(button_->testAttribute(Qt::WA_SetCursor));

    // The program's own pictures load by id (their pixels are the artwork's business).
    EXPECT_EQ(button_->SetBitmapsById(147, kWhite, 185, kWhite), ImageButton::kOk);
    EXPECT_EQ(button_->SetIconsById(128, ImageButton::kGrayIdleIcon), ImageButton::kOk);
    // A bad second id fails the whole call with kNoResource.
    EXPECT_EQ(button_->SetBitmapsById(147, kWhite, -12345, kWhite), ImageButton::kNoResource);

    // A picture that cannot be loaded leaves the button without pictures.
    ASSERT_EQ(button_->SetBitmapHandles(TestPicture(), kWhite, QImage(), 0), ImageButton::kOk);
    EXPECT_EQ(button_->SetBitmapsById(-12345, kWhite, 0, 0), ImageButton::kNoResource);
    EXPECT_EQ(PixelsOf(Render(), kRed), QRect());
    // Icons follow the same rule: a failed load by id removes the icons set before.
    ASSERT_EQ(button_->SetIconHandles(TestIcon(), QImage()), ImageButton::kOk);
    EXPECT_EQ(button_->SetIconsById(-12345, 0), ImageButton::kNoResource);
    EXPECT_EQ(PixelsOf(Render(), qRgb(0, 255, 0)), QRect());
}

TEST_F(ImageButtonTest, StoringTheSamePicturesAgainKeepsThem) {
    const QImage picture = TestPicture();
    // Passing the pictures the button already holds must not lose them: after the second call the
    // red square is still at (46, 16).
    ASSERT_EQ(button_->SetBitmapHandles(picture, kWhite, picture, kWhite), ImageButton::kOk);
    ASSERT_EQ(button_->SetBitmapHandles(picture, kWhite, picture, kWhite), ImageButton::kOk);
    EXPECT_EQ(PixelsOf(Render(), kRed), QRect(42 + 4, 12 + 4, 8, 8));
    const QImage icon = TestIcon();
    ASSERT_EQ(button_->SetIconHandles(icon, icon), ImageButton::kOk);
    ASSERT_EQ(button_->SetIconHandles(icon, icon), ImageButton::kOk);
    EXPECT_EQ(PixelsOf(Render(), qRgb(0, 255, 0)), QRect(42 + 4, 12 + 4, 8, 8));
}

TEST_F(ImageButtonTest, TransparentFaceShowsTheParent) {
    window_.setAutoFillBackground(true);
    QPalette palette = window_.palette();
    palette.setColor(QPalette::Window, QColor(30, 90, 60));
    window_.setPalette(palette);
    // One pixel at (30, 30) in the window, which is (20, 20) inside the button's face.
    const QRect face(button_->geometry().topLeft() + QPoint(20, 20), QSize(1, 1));
    EXPECT_EQ(window_.grab(face).toImage().pixel(0, 0), Rgb(kIdleFace));
    // After SetTransparent the button no longer fills its face, and the window's own fill shows
    // through.
    button_->SetTransparent();
    EXPECT_EQ(window_.grab(face).toImage().pixel(0, 0), qRgb(30, 90, 60));
}

TEST_F(ImageButtonTest, WindowsFindItByIdAsAnImageButton) {
    SetControlId(button_, 1005);
    auto* plain = new QPushButton(&window_);
    SetControlId(plain, 1017);
    // FindControlAs matches by id and returns null when the control with that id is not an
    // ImageButton.
    EXPECT_EQ(FindControlAs<ImageButton>(&window_, 1005), button_);
    EXPECT_EQ(FindControlAs<ImageButton>(&window_, 1017), nullptr);
}

TEST_F(ImageButtonTest, TipFollowsActivation) {
    button_->SetTip("Show Help...");
    EXPECT_EQ(button_->toolTip(), QStringLiteral("Show Help..."));
    button_->SetTip(nullptr);
    EXPECT_EQ(button_->toolTip(), QStringLiteral("Show Help...")) << "a null text changes nothing";
    button_->EnableTip(false);
    EXPECT_TRUE(button_->toolTip().isEmpty());
    button_->EnableTip(true);
    EXPECT_EQ(button_->toolTip(), QStringLiteral("Show Help..."));
    // With false the tip is not active, so the tooltip stays empty.
    button_->SetTip("Toggle Interface - Dialog Mode", false);
    EXPECT_TRUE(button_->toolTip().isEmpty());

    ImageButton fresh;
    fresh.EnableTip(true);
    EXPECT_TRUE(fresh.toolTip().isEmpty()) << "no tip to activate";
    fresh.SetTipById(-1);
    EXPECT_TRUE(fresh.toolTip().isEmpty()) << "an empty string-table text sets nothing";
    // The string for this id is the application title, which becomes the tip.
    fresh.SetTipById(57344);
    EXPECT_EQ(fresh.toolTip().toStdString(), ApplicationTitle());
}

TEST_F(ImageButtonTest, ClickOpensTheAddressThroughTheLauncher) {
    FakeServices services;
    // An address well over 280 characters must reach the launcher whole.
    const std::string longAddress = "https://example.com/" + std::string(280, 'a');
    button_->SetLinkUrl(longAddress.c_str());
    int clicks = 0;
    QObject::connect(button_, &QAbstractButton::clicked, [&] { ++clicks; });
    button_->click();
    ASSERT_EQ(services.launcher.opened.size(), 1u);
    EXPECT_EQ(services.launcher.opened[0].toString().toStdString(), longAddress) << "the whole address";
    EXPECT_EQ(clicks, 1) << "the window hears the click too";

    // In check-box mode a click toggles and opens nothing.
    button_->setCheckable(true);
    button_->click();
    EXPECT_EQ(services.launcher.opened.size(), 1u) << "a check box only toggles";
    button_->setCheckable(false);
    // With the link cleared by null, a click opens nothing either.
    button_->SetLinkUrl(nullptr);
    button_->click();
    EXPECT_EQ(services.launcher.opened.size(), 1u);
}

TEST_F(ImageButtonTest, AutoRepeatSendsAtThePressThenAfterTheDelayThenAtEachInterval) {
    button_->SetAutoRepeat(true);
    int commands = 0;
    QObject::connect(button_, &QAbstractButton::clicked, [&] { ++commands; });

    // With auto-repeat the press itself emits clicked and starts the timer with the first delay.
    Press(button_, Centre());
    EXPECT_EQ(commands, 1) << "at the press";
    EXPECT_TRUE(button_->RepeatTimer().isActive());
    EXPECT_EQ(button_->RepeatTimer().interval(), ImageButton::kRepeatDelayMs);

    // OnRepeatTimer is called directly instead of waiting for the timer. The first call sets the
    // interval to kRepeatIntervalMs, which later calls keep.
    button_->OnRepeatTimer();
    EXPECT_EQ(commands, 2);
    EXPECT_EQ(button_->RepeatTimer().interval(), ImageButton::kRepeatIntervalMs);
    button_->OnRepeatTimer();
    button_->OnRepeatTimer();
    EXPECT_EQ(commands, 4);

    // Dragged off the button: the timer runs on but sends nothing; back on, it sends again.
    SendMouse(button_, QEvent::MouseMove, QPoint(150, 20), Qt::NoButton, Qt::LeftButton);
    button_->OnRepeatTimer();
    EXPECT_EQ(commands, 4);
    EXPECT_TRUE(button_->RepeatTimer().isActive());
    SendMouse(button_, QEvent::MouseMove, Centre(), Qt::NoButton, Qt::LeftButton);
    button_->OnRepeatTimer();
    EXPECT_EQ(commands, 5);

    // The release ends the press: no click of its own, nothing left pushed or repeating.
    Release(button_, Centre());
    // The release emits no click of its own, unlike a button without auto-repeat.
    EXPECT_EQ(commands, 5);
    EXPECT_FALSE(button_->isDown());
    EXPECT_FALSE(button_->RepeatTimer().isActive());
    EXPECT_EQ(Render().pixel(20, 20), Rgb(kIdleFace)) << "drawn up again";
    SendMouse(button_, QEvent::MouseMove, Centre(), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(button_->isDown()) << "a later drag over it does not press it again";
    button_->OnRepeatTimer();
    EXPECT_EQ(commands, 5);

    // A second press starts over.
    Press(button_, Centre());
    EXPECT_EQ(commands, 6);
    EXPECT_EQ(button_->RepeatTimer().interval(), ImageButton::kRepeatDelayMs);
    button_->setEnabled(false);
    EXPECT_FALSE(button_->RepeatTimer().isActive()) << "disabling stops the repeat";
}

TEST_F(ImageButtonTest, WithoutAutoRepeatAPressSendsNothingUntilTheRelease) {
    int commands = 0;
    QObject::connect(button_, &QAbstractButton::clicked, [&] { ++commands; });
    // Without auto-repeat the press starts no timer; clicked comes once, at the release.
    Press(button_, Centre());
    EXPECT_EQ(commands, 0);
    EXPECT_FALSE(button_->RepeatTimer().isActive());
    Release(button_, Centre());
    EXPECT_EQ(commands, 1);
}

}  // namespace
}  // namespace kelvara
