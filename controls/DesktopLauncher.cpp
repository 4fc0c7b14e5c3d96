#include "controls/DesktopLauncher.h"

#include "engine/PhotoImage.h"
#include "imaging/draw/ImageBridge.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace kelvara {

bool DesktopLauncher::Print(const std::string& path) {
    PhotoImage photo;
    const std::optional<ImageFormat> format = ImageFormatFromPath(path);
    if (!format || !photo.LoadFile(path.c_str(), *format)) return false;
    const QImage picture = ToQImage(photo);
    if (picture.isNull()) return false;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    if (RunModal(dialog) != QDialog::Accepted) return false;
    PrintPicture(printer, picture);
    return true;
}

void PrintPicture(QPrinter& printer, const QImage& picture) {
    QPainter painter(&printer);
    const QRect page = painter.viewport();
    QSize size = picture.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    const QRect target(page.x() + (page.width() - size.width()) / 2, page.y() + (page.height() - size.height()) / 2,
                       size.width(), size.height());
    painter.drawImage(target, picture);
}

}  // namespace kelvara
