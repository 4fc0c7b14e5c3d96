// The push button of every window of the program. It paints itself: a flat face that lightens
// while the mouse is over it, a picture (a bitmap with a transparent key colour, or an icon)
// beside, above or right of the caption, and the pressed, focused, default and disabled looks.
// It can also act as a check box (Qt's checkable state), open an address when clicked, and
// repeat its command while held down.
//
// Clicks reach the window as the button's clicked signal, like any button's. Check-box mode is
// QAbstractButton's checkable state, the flat look QPushButton's flat property and the
// default-button frame its default property, so the window layer's own calls keep working.
#pragma once

#include "controls/ImageButtonDrawing.h"
#include "platform/qt/Channel.h"
#include "platform/WinTypes.h"

#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <memory>
#include <string>

namespace kelvara {

class VeskMenu;

// A menu command, posted to a window.
struct WM_COMMAND {
    int command = 0;  // the chosen item's command id
};

class ImageButton : public QPushButton {
    Q_OBJECT

public:
    // Results of the setters.
    enum Result : int {
        kOk = 0,
        kNoResource = 1,       // an image or cursor cannot be loaded or measured
        kNoMask = 2,           // the transparency mask cannot be made
        kInvalidSlot = 3,      // a colour slot of 6 or more
        kInvalidAlignment = 4, // an alignment above 2
        kInvalidShift = 5,     // a colour shift outside -255..255
    };

    // The colour slots.
    enum ColorSlot : int {
        kBackgroundHot = 0,      // background while hot or pressed
        kForegroundHot = 1,      // caption while hot or pressed
        kBackgroundIdle = 2,     // background when idle
        kForegroundIdle = 3,     // caption when idle
        kBackgroundFocused = 4,  // background when idle and focused
        kForegroundFocused = 5,  // caption when focused: kept and returned, not drawn
        kColorSlotCount = 6,
    };

    // SetIconsById's idle id for a grey copy of the hot icon.
    static constexpr int kGrayIdleIcon = -2;
    // Auto-repeat: the first repeat after the press, then the interval between repeats.
    static constexpr int kRepeatDelayMs = 400;
    static constexpr int kRepeatIntervalMs = 100;

    explicit ImageButton(QWidget* parent = nullptr);
    explicit ImageButton(const QString& text, QWidget* parent = nullptr);
    ~ImageButton() override;

    // Pictures. The hot picture shows while the mouse is over the button or it is pressed,
    // the idle one (when there is one) otherwise. An id or image of 0 / null for idle means
    // none. A picture that cannot be loaded leaves the button without pictures.
    Result SetBitmapsById(int idHot, COLORREF keyHot, int idIdle, COLORREF keyIdle);
    Result SetBitmapHandles(QImage hot, COLORREF keyHot, QImage idle, COLORREF keyIdle);
    Result SetIconsById(int idHot, int idIdle);
    Result SetIconHandles(QImage hot, QImage idle);
    void FreeImages();

    Result SetFlatMode(bool flat, bool repaint = true);
    Result SetImageAlignment(int alignment, bool repaint = true);
    // In check-box mode only.
    Result SetChecked(int check, bool repaint = true);
    bool IsChecked() const;
    Result ResetColors(bool repaint = true);
    Result SetColorSlot(int slot, COLORREF color, bool repaint = true);
    Result GetColorSlot(int slot, COLORREF* color) const;
    Result ShiftColorSlot(int slot, int shift, bool repaint = true);
    Result SetHoverWhenInactive(bool hover);
    // 0 restores the ordinary cursor; the platform's standard cursor ids (IDC_HAND 32649, ...)
    // are known.
    Result SetHoverCursor(int cursorId, bool repaint = true);
    // Border while hot or pressed, and also when idle.
    Result SetDrawBorder(bool draw, bool repaint = true);
    Result SetFlatFocus(bool drawFocus, bool repaint = true);
    // The face shows the parent's background.
    void SetTransparent(bool repaint = true);
    // Repeats the command while the button is held (off at first).
    void SetAutoRepeat(bool repeat);

    // Tooltip: a null text does nothing; the tip shows only while activated.
    void SetTip(const char* text, bool activate = true);
    void SetTipById(int stringId, bool activate = true);
    void EnableTip(bool activate);

    bool IsDefaultButton() const;

    // A drop-down menu: a click shows the first popup of menu resource menuId below the
    // button, drawn in the flat or classic look with the images of toolbar toolbarId (none
    // for 0), and posts the chosen command to target as WM_COMMAND. menuId 0 removes the
    // menu. 1 when the menu or its toolbar cannot be loaded, else 0.
    Result AttachMenu(int menuId, WindowHandle target, bool flatStyle, int toolbarId, QSize imageSize,
                      COLORREF imageBackground, bool repaint = true);
    VeskMenu* AttachedMenu() const { return menu_.get(); }
    bool IsMenuShown() const { return menuShown_; }
    // The address opened on a click (an empty text or null: none).
    Result SetLinkUrl(const char* url);

    bool IsHot() const { return hot_; }
    const QTimer& RepeatTimer() const { return repeatTimer_; }
    // The repeat timer's step: while the press is on the button, one more command and the
    // short interval. Public so that tests drive the timer without waiting.
    void OnRepeatTimer();

    QSize sizeHint() const override;

protected:
    // The face and the flat border; a derived button overrides them to change either.
    virtual void PaintBackground(QPainter& painter, const RECT& rect);
    virtual void PaintBorder(QPainter& painter, const RECT& rect);
    // The look of the last paint, for those overrides.
    bool PressedLook() const { return pressed_; }
    bool FocusedLook() const { return focused_; }

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Bitmap {
        QImage keyed;  // key-colour pixels transparent
        COLORREF key = 0;
    };

    void Initialize();
    void Repaint(bool repaint);
    void UpdateHover(const QPoint& position, Qt::MouseButtons buttons);
    void CancelHover();
    void StopRepeat();
    void SendCommand();
    void OpenLink();
    void OnClicked();
    void ShowMenu();
    void ApplyTip();

    void DrawItem(QPainter& painter);
    void DrawIconImage(QPainter& painter, const ImagePlacement& placement, bool disabled);
    void DrawBitmapImage(QPainter& painter, const ImagePlacement& placement, bool disabled);
    void DrawCaption(QPainter& painter, RECT caption, bool hotLook, bool disabled);
    // The picture in use: idle when there is one and the button is neither pressed nor hot.
    int ImageIndex() const;
    QSize ImageSize() const;

    std::unique_ptr<VeskMenu> menu_;
    WindowHandle menuTarget_ = kNoWindow;
    bool menuShown_ = false;
    std::array<COLORREF, kColorSlotCount> colors_{};
    std::array<QImage, 2> icons_;     // [0] hot, [1] idle
    std::array<Bitmap, 2> bitmaps_;   // [0] hot, [1] idle
    int alignment_ = kImageLeft;
    bool hot_ = false;
    bool transparent_ = false;
    bool drawBorder_ = true;
    bool drawBorderIdle_ = true;
    bool flatFocus_ = false;
    bool hoverWhenInactive_ = true;
    bool pressed_ = false;
    bool focused_ = false;
    QString tipText_;
    bool hasTip_ = false;
    bool tipActive_ = false;
    std::string url_;
    bool autoRepeat_ = false;
    int repeatCount_ = 0;
    QTimer repeatTimer_;
};

}  // namespace kelvara
