/*
 * Paints every look of the button itself in DrawItem, from state gathered on each paint. A press,
 * a check or an open menu gives the pressed look, and the hover handlers make a flat button hot.
 * Pictures come from either the icon pair or the keyed bitmap pair; FreeImages empties both, so a
 * setter leaves only one kind. Clicks go through OnClicked to the menu or the link. Auto-repeat
 * emits extra clicked signals from the press and the timer. Setters return a Result and repaint
 * only when asked.
 */
#include "controls/ImageButton.h"

#include "controls/VeskMenu.h"

#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace kelvara {
namespace {

// The key handed to DrawDisabledEmbossed for icons and for bitmaps flattened onto white.
constexpr COLORREF kWhite = 0xFFFFFF;

// The platform's standard cursors by their ids; the program has no cursor pictures of its own.
std::optional<Qt::CursorShape> StandardCursor(int id) {
    // Unknown ids give nullopt, which SetHoverCursor reports as kNoResource.
    switch (id) {
    case 32512: return Qt::ArrowCursor;
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    default: return std::nullopt;
    }
}

// Shared by measuring and drawing, so the measured box fits the drawn text. An '&' underlines the
// next letter instead of showing itself.
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

}  // namespace

ImageButton::ImageButton(QWidget* parent) : QPushButton(parent) { Initialize(); }

ImageButton::ImageButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { Initialize(); }

ImageButton::~ImageButton() = default;

void ImageButton::Initialize() {
    setFlat(true);
    // Fills all six colour slots before the first paint; no repaint is needed because nothing is
    // shown yet.
    ResetColors(false);
    // Hover follows every move over the button, not only moves with a button held.
    setMouseTracking(true);
    connect(&repeatTimer_, &QTimer::timeout, this, [this] { OnRepeatTimer(); });
    // Every clicked signal runs OnClicked, including those emitted by SendCommand.
    connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

void ImageButton::OnClicked() {
    // A checkable button ignores menu and link; a menu takes precedence over the link.
    if (isCheckable()) return;  // Qt has toggled the check already
    if (menu_) {
        ShowMenu();
        return;
    }
    OpenLink();
}

ImageButton::Result ImageButton::AttachMenu(int menuId, WindowHandle target, bool flatStyle, int toolbarId,
                                            QSize imageSize, COLORREF imageBackground, bool repaint) {
    // The old menu goes first, so a failed load leaves no menu, and menuId 0 just clears it.
    menu_.reset();
    menuTarget_ = kNoWindow;
    menuShown_ = false;
    if (menuId != 0) {
        VeskMenu::SetDrawStyle(flatStyle ? 1 : 0);
        auto menu = std::make_unique<VeskMenu>();
        // On failure this returns before Repaint, and menu_ stays empty.
        if (!menu->LoadMenuById(menuId) || menu->SubMenuAt(0) == nullptr) return kNoResource;
        if (toolbarId != 0) {
            menu->SetImageBackground(imageBackground);
            menu->SetImageSize(imageSize.width(), imageSize.height());
            if (!menu->LoadToolbarImages(toolbarId)) return kNoResource;
        }
        // Stored only after the menu and its toolbar images have both loaded.
        menu_ = std::move(menu);
        menuTarget_ = target;
    }
    Repaint(repaint);
    return kOk;
}

void ImageButton::ShowMenu() {
    VeskMenu* popup = menu_->SubMenuAt(0);
    if (popup == nullptr) return;
    menuShown_ = true;
    // repaint(), unlike update(), paints at once, so the pressed look shows before exec blocks in
    // the menu's own loop.
    repaint();
    const QAction* chosen = popup->Menu()->exec(mapToGlobal(rect().bottomLeft()));
    menuShown_ = false;
    update();
    // No choice, or an item whose commandId is 0, posts nothing.
    const int command = chosen != nullptr ? chosen->property("commandId").toInt() : 0;
    if (command != 0) Post(menuTarget_, WM_COMMAND{command});
}

void ImageButton::Repaint(bool repaint) {
    if (repaint) update();
}

ImageButton::Result ImageButton::SetBitmapsById(int idHot, COLORREF keyHot, int idIdle, COLORREF keyIdle) {
    QImage hot = LoadBitmapResource(idHot);
    QImage idle = idIdle != 0 ? LoadBitmapResource(idIdle) : QImage();
    // If either wanted picture fails, all pictures are dropped, including the ones held before.
    if (hot.isNull() || (idIdle != 0 && idle.isNull())) {
        FreeImages();
        Repaint(true);
        return kNoResource;
    }
    return SetBitmapHandles(std::move(hot), keyHot, std::move(idle), keyIdle);
}

// The pictures arrive by value, so storing the pictures the button already holds is harmless.
ImageButton::Result ImageButton::SetBitmapHandles(QImage hot, COLORREF keyHot, QImage idle, COLORREF keyIdle) {
    FreeImages();
    const QImage* sources[2] = {&hot, &idle};
    const COLORREF keys[2] = {keyHot, keyIdle};
    for (int index = 0; index < 2; ++index) {
        // Skips a null source, so an idle-only call stores no hot bitmap and DrawItem then draws
        // no picture.
        if (sources[index]->isNull()) continue;
        bitmaps_[index] = {KeyedPicture(*sources[index], keys[index]), keys[index]};
        // If the mask cannot be made, everything is cleared and kNoMask is returned.
        if (bitmaps_[index].keyed.isNull()) {
            FreeImages();
            Repaint(true);
            return kNoMask;
        }
    }
    updateGeometry();
    Repaint(true);
    return kOk;
}

ImageButton::Result ImageButton::SetIconsById(int idHot, int idIdle) {
    // Icons load at the system icon width.
    const int size = GetSystemMetrics(SM_CXICON);
    QImage hot = LoadIconImage(idHot, size);
    QImage idle;
    if (idIdle == kGrayIdleIcon) {
        // Derived from the hot icon, so a failed hot load fails the check below either way.
        idle = CreateGrayIcon(hot);
    } else if (idIdle != 0) {
        idle = LoadIconImage(idIdle, size);
    }
    if (hot.isNull() || (idIdle != 0 && idle.isNull())) {
        FreeImages();
        Repaint(true);
        return kNoResource;
    }
    return SetIconHandles(std::move(hot), std::move(idle));
}

ImageButton::Result ImageButton::SetIconHandles(QImage hot, QImage idle) {
    FreeImages();
    // Converted to ARGB32 so the icon's alpha is kept. This setter never fails, even with both
    // images null.
    if (!hot.isNull()) icons_[0] = hot.convertToFormat(QImage::Format_ARGB32);
    if (!idle.isNull()) icons_[1] = idle.convertToFormat(QImage::Format_ARGB32);
    updateGeometry();
    Repaint(true);
    return kOk;
}

// Does not repaint; every caller repaints after it.
void ImageButton::FreeImages() {
    icons_ = {};
    bitmaps_ = {};
}

ImageButton::Result ImageButton::SetFlatMode(bool flat, bool repaint) {
    setFlat(flat);
    // Only a flat button is ever hot.
    if (!flat) hot_ = false;
    Repaint(repaint);
    return kOk;
}

ImageButton::Result ImageButton::SetImageAlignment(int alignment, bool repaint) {
    // Checked against the alignment range before storing; updateGeometry follows because sizeHint
    // depends on the alignment.
    if (alignment < kImageLeft || alignment > kImageRight) return kInvalidAlignment;
    alignment_ = alignment;
    updateGeometry();
    Repaint(repaint);
    return kOk;
}

ImageButton::Result ImageButton::SetChecked(int check, bool repaint) {
    // Ignored unless checkable; any non-zero check value means checked. It still repaints and
    // returns kOk.
    if (isCheckable()) setChecked(check != 0);
    Repaint(repaint);
    return kOk;
}

bool ImageButton::IsChecked() const { return isChecked(); }

ImageButton::Result ImageButton::ResetColors(bool repaint) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    // Slot order is hot, idle, focused, each as a background then a caption, so hover changes no
    // colour until slots are set.
    colors_ = {face, text, face, text, face, text};
    Repaint(repaint);
    return kOk;
}

ImageButton::Result ImageButton::SetColorSlot(int slot, COLORREF color, bool repaint) {
    if (slot < 0 || slot >= kColorSlotCount) return kInvalidSlot;
    colors_[static_cast<std::size_t>(slot)] = color;
    Repaint(repaint);
    return kOk;
}

ImageButton::Result ImageButton::GetColorSlot(int slot, COLORREF* color) const {
    if (slot < 0 || slot >= kColorSlotCount) return kInvalidSlot;
    // A null pointer only validates the slot.
    if (color != nullptr) *color = colors_[static_cast<std::size_t>(slot)];
    return kOk;
}

ImageButton::Result ImageButton::ShiftColorSlot(int slot, int shift, bool repaint) {
    if (slot < 0 || slot >= kColorSlotCount) return kInvalidSlot;
    if (shift < -255 || shift > 255) return kInvalidShift;
    COLORREF& color = colors_[static_cast<std::size_t>(slot)];
    // The shifted colour replaces the stored one, so repeated shifts add up until ResetColors.
    color = ShiftColor(color, shift);
    Repaint(repaint);
    return kOk;
}

ImageButton::Result ImageButton::SetHoverWhenInactive(bool hover) {
    // Read by UpdateHover: when false, the button does not turn hot while no application window is
    // active.
    hoverWhenInactive_ = hover;
    return kOk;
}

ImageButton::Result ImageButton::SetHoverCursor(int cursorId, bool repaint) {
    // Cleared first, so an unknown id leaves the ordinary cursor in place along with kNoResource.
    unsetCursor();
    Result result = kOk;
    if (cursorId != 0) {
        if (const std::optional<Qt::CursorShape> shape = StandardCursor(cursorId)) {
            setCursor(*shape);
        } else {
            result = kNoResource;
        }
    }
    Repaint(repaint);
    return result;
}

ImageButton::Result ImageButton::SetDrawBorder(bool draw, bool repaint) {
    drawBorder_ = draw;
    // Both flags move together, so a flat button keeps its border when idle as well.
    drawBorderIdle_ = draw;
    Repaint(repaint);
    return kOk;
}

ImageButton::Result ImageButton::SetFlatFocus(bool drawFocus, bool repaint) {
    flatFocus_ = drawFocus;
    Repaint(repaint);
    return kOk;
}

void ImageButton::SetTransparent(bool repaint) {
    // Qt paints the parent before its children, so a face left unfilled shows the parent.
    transparent_ = true;
    Repaint(repaint);
}

void ImageButton::SetAutoRepeat(bool repeat) {
    autoRepeat_ = repeat;
    // Stops a running timer, so no repeat fires after the switch.
    if (!repeat) StopRepeat();
}

void ImageButton::SetTip(const char* text, bool activate) {
    // A null text keeps the current tip.
    if (text == nullptr) return;
    tipText_ = QString::fromUtf8(text);
    hasTip_ = true;
    tipActive_ = activate;
    ApplyTip();
}

void ImageButton::SetTipById(int stringId, bool activate) {
    const std::string text = LoadStringResource(stringId);
    // An empty or missing string leaves the tip untouched.
    if (!text.empty()) SetTip(text.c_str(), activate);
}

void ImageButton::EnableTip(bool activate) {
    if (!hasTip_) return;
    tipActive_ = activate;
    ApplyTip();
}

// An inactive tip sets an empty tooltip, which Qt does not show; the text is kept for EnableTip.
void ImageButton::ApplyTip() { setToolTip(tipActive_ ? PlainToolTip(tipText_) : QString()); }

bool ImageButton::IsDefaultButton() const { return isDefault(); }

ImageButton::Result ImageButton::SetLinkUrl(const char* url) {
    url_ = url != nullptr ? url : "";
    return kOk;
}

void ImageButton::OpenLink() {
    if (isCheckable() || url_.empty()) return;
    // fromUserInput supplies a scheme for a bare host name or a local path.
    Services().launcher->Open(QUrl::fromUserInput(QString::fromStdString(url_)));
}

// Hover.

void ImageButton::UpdateHover(const QPoint& position, Qt::MouseButtons buttons) {
    if (!isFlat() || !isEnabled()) return;
    // A drag that started elsewhere does not light the button up.
    if ((buttons & Qt::LeftButton) && !hot_) return;
    // The pointer must be inside the rect, and an application window must be active unless hover
    // is allowed while inactive.
    const bool over = rect().contains(position) && (hoverWhenInactive_ || QApplication::activeWindow() != nullptr);
    if (!over) {
        CancelHover();
    } else if (!hot_) {
        hot_ = true;
        update();
    }
}

void ImageButton::CancelHover() {
    if (!isFlat() || !hot_) return;
    hot_ = false;
    update();
}

void ImageButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    // The buttons held at the moment of entry are read from the application.
    UpdateHover(event->position().toPoint(), QGuiApplication::mouseButtons());
}

void ImageButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    CancelHover();
}

void ImageButton::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    UpdateHover(event->position().toPoint(), event->buttons());
}

void ImageButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    CancelHover();
}

void ImageButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Qt has already moved the focus on, and only when this button had it.
        StopRepeat();
        CancelHover();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        CancelHover();
    }
}

void ImageButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    // A hidden button can no longer be released over, so the repeats stop here.
    StopRepeat();
    CancelHover();
}

// Auto-repeat: the command at the press, again after the delay, then at every interval while
// the press stays on the button.

void ImageButton::mousePressEvent(QMouseEvent* event) {
    // Sends the first command at the press and arms the long delay. The base press below marks the
    // button down, which OnRepeatTimer checks.
    if (autoRepeat_ && event->button() == Qt::LeftButton) {
        repeatTimer_.stop();
        SendCommand();
        repeatTimer_.start(kRepeatDelayMs);
        repeatCount_ = 1;
    }
    QPushButton::mousePressEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    // Other buttons, and presses without auto-repeat, take the standard path and its click.
    if (!autoRepeat_ || event->button() != Qt::LeftButton) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    repeatTimer_.stop();
    // Sends at the release only when no command went out at the press, that is, while repeatCount_
    // is still 0.
    if (repeatCount_ == 0 && isDown()) SendCommand();
    // The press ends here: with the button up, the standard release adds no click of its own
    // and forgets the press, so nothing stays pushed.
    setDown(false);
    QPushButton::mouseReleaseEvent(event);
    event->accept();
}

void ImageButton::OnRepeatTimer() {
    // After the press slides off, the running timer still fires but sends nothing; sliding back on
    // resumes the repeats. Example: commands at 0, 400, 500, 600 ms and so on.
    if (!isDown()) return;
    // Restarting a running timer switches it to the short interval.
    repeatTimer_.start(kRepeatIntervalMs);
    SendCommand();
    ++repeatCount_;
}

void ImageButton::StopRepeat() { repeatTimer_.stop(); }

// Carries the check state, as a real click does.
void ImageButton::SendCommand() { emit clicked(isChecked()); }

// The whole rect counts, not only the style's panel, because the button draws its own face.
bool ImageButton::hitButton(const QPoint& position) const { return rect().contains(position); }

// Drawing.

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawItem(painter);
}

void ImageButton::DrawItem(QPainter& painter) {
    const bool checkBox = isCheckable();
    // pressed_ and focused_ are recomputed on every paint and kept for PaintBackground,
    // PaintBorder and derived overrides.
    pressed_ = isDown() || (checkBox && isChecked()) || menuShown_;
    focused_ = hasFocus();
    const bool disabled = !isEnabled();
    const bool flat = isFlat();
    const RECT item = ToRect(rect());

    RECT face = item;
    // The focus or default frame takes the outer pixel, so the face shrinks by 1 on each side.
    if (!flat && (focused_ || isDefault())) {
        FrameRect(painter, face, Qt::black);
        face = InflatedRect(face, -1, -1);
    }
    if (!transparent_) PaintBackground(painter, face);
    if (pressed_) {
        if (flat && drawBorder_) PaintBorder(painter, face);
        if (!flat) FrameRect(painter, face, SysQColor(COLOR_BTNSHADOW));
    } else if (flat) {
        if (hot_ && drawBorder_) PaintBorder(painter, face);
        // The idle border is drawn whenever drawBorderIdle_ is set, whether hot or not.
        if (drawBorderIdle_) PaintBorder(painter, face);
    } else {
        DrawRaisedEdge(painter, face);
    }

    const bool hasCaption = !text().isEmpty();
    // With no picture, the caption gets the whole item rect.
    ImagePlacement placement{QPoint(), item};
    // The icons win over the bitmaps, though the setters never leave both set.
    if (!icons_[0].isNull() || !bitmaps_[0].keyed.isNull()) {
        placement = PlaceImage(alignment_, hasCaption, item, ImageSize(), pressed_ && !checkBox);
        if (!icons_[0].isNull()) {
            DrawIconImage(painter, placement, disabled);
        } else {
            DrawBitmapImage(painter, placement, disabled);
        }
    }
    if (hasCaption) {
        RECT caption = placement.caption;
        // A pressed push button shifts its caption 1 pixel right and down; a check box does not
        // move.
        if (pressed_ && !checkBox) caption = OffsetRect(caption, 1, 1);
        DrawCaption(painter, caption, hot_ || pressed_, disabled);
    }
    // Drawn 3 pixels inside the face; a flat button shows it only when flatFocus_ is set.
    if (focused_ && (!flat || flatFocus_)) DrawFocusRect(painter, InflatedRect(face, -3, -3));
}

void ImageButton::PaintBackground(QPainter& painter, const RECT& rect) {
    int slot = kBackgroundIdle;
    // Priority: hot or pressed, then focused, then idle.
    if (hot_ || pressed_) {
        slot = kBackgroundHot;
    } else if (focused_) {
        slot = kBackgroundFocused;
    }
    painter.fillRect(ToQRect(rect), ToQColor(colors_[static_cast<std::size_t>(slot)]));
}

void ImageButton::PaintBorder(QPainter& painter, const RECT& rect) {
    const QColor light = SysQColor(COLOR_BTNHIGHLIGHT);
    const QColor shadow = SysQColor(COLOR_BTNSHADOW);
    // The two colours swap between the pressed and unpressed looks.
    if (pressed_) {
        Draw3dRect(painter, rect, shadow, light);
    } else {
        Draw3dRect(painter, rect, light, shadow);
    }
}

int ImageButton::ImageIndex() const {
    // The kind in use is chosen by the hot icon. Example: a hot bitmap with no idle bitmap always
    // gives index 0.
    const bool hasIdle = !icons_[0].isNull() ? !icons_[1].isNull() : !bitmaps_[1].keyed.isNull();
    return hasIdle && !pressed_ && !hot_ ? 1 : 0;
}

QSize ImageButton::ImageSize() const {
    const int index = ImageIndex();
    if (!icons_[0].isNull()) return icons_[static_cast<std::size_t>(index)].size();
    return bitmaps_[static_cast<std::size_t>(index)].keyed.size();
}

void ImageButton::DrawIconImage(QPainter& painter, const ImagePlacement& placement, bool disabled) {
    const QImage& icon = icons_[static_cast<std::size_t>(ImageIndex())];
    if (disabled) {
        // Disabled icons are embossed rather than drawn in colour.
        DrawDisabledEmbossed(painter, placement.image, icon, kWhite);
    } else {
        painter.drawImage(placement.image, icon);
    }
}

void ImageButton::DrawBitmapImage(QPainter& painter, const ImagePlacement& placement, bool disabled) {
    const QImage& keyed = bitmaps_[static_cast<std::size_t>(ImageIndex())].keyed;
    if (!disabled) {
        painter.drawImage(placement.image, keyed);
        return;
    }
    // The picture over white, embossed: none of its own colours shows.
    QImage work(keyed.size(), QImage::Format_RGB32);
    // An allocation that fails draws nothing.
    if (work.isNull()) return;
    work.fill(Qt::white);
    {
        QPainter workPainter(&work);
        workPainter.drawImage(0, 0, keyed);
    }
    DrawDisabledEmbossed(painter, placement.image, work, kWhite);
}

void ImageButton::DrawCaption(QPainter& painter, RECT caption, bool hotLook, bool disabled) {
    const QString captionText = text();
    const QRect area = ToQRect(caption);
    const QSize measured =
        QFontMetrics(painter.font()).boundingRect(QRect(0, 0, std::max(area.width(), 1), 1 << 20), kCaptionFlags, captionText).size();
    // Example: a 100x40 area and 60x16 of text place the text 20 across and 12 down.
    const QRect centred(area.left() + (area.width() - measured.width()) / 2,
                        area.top() + (area.height() - measured.height()) / 2, measured.width(), measured.height());
    if (disabled) {
        // Disabled text ignores the colour slots: a highlight copy 1 pixel down and right, then
        // shadow text on top.
        painter.setPen(SysQColor(COLOR_BTNHIGHLIGHT));
        painter.drawText(centred.translated(1, 1), kCaptionFlags, captionText);
        painter.setPen(SysQColor(COLOR_BTNSHADOW));
        painter.drawText(centred, kCaptionFlags, captionText);
        return;
    }
    const int slot = hotLook ? kForegroundHot : kForegroundIdle;
    painter.setPen(ToQColor(colors_[static_cast<std::size_t>(slot)]));
    painter.drawText(centred, kCaptionFlags, captionText);
}

QSize ImageButton::sizeHint() const {
    // Room for the picture and a one-line caption, with the frames and some air around.
    constexpr int kAir = 8;
    // Measures the hot picture only, whatever the idle one's size.
    const QSize image = !icons_[0].isNull() ? icons_[0].size() : bitmaps_[0].keyed.size();
    const QSize caption = text().isEmpty() ? QSize(0, 0) : fontMetrics().size(Qt::TextShowMnemonic, text());
    QSize size;
    if (caption.isEmpty()) {
        size = QSize(image.width(), image.height());
    } else if (image.isEmpty()) {
        size = QSize(caption.width() + 2 * kAir, caption.height());
    } else if (alignment_ == kImageAbove) {
        size = QSize(std::max(image.width(), caption.width()), 3 + image.height() + caption.height());
    } else {
        // Example: a 32x32 icon and a 50x16 caption side by side give 104x32, then 120x44 after
        // the margin.
        size = QSize(3 + image.width() + 3 + caption.width() + 2 * kAir, std::max(image.height(), caption.height()));
    }
    // The margin adds 16 across and 12 down, and the result is never smaller than 24x24.
    return (size + QSize(2 * kAir, kAir + 4)).expandedTo(QSize(24, 24));
}

}  // namespace kelvara
