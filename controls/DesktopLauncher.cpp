/*
 * Prints a picture file in two stages: Print hands a copy of the decoder to a program worker,
 * which decodes the file off the window thread and posts the result to the launcher's inbox unless
 * asked to stop. OnDecoded queues each arrival and drains the queue from the outermost call only.
 * A failed decode shows an error box; a good one shows a print dialog and then PrintPicture.
 */
#include "controls/DesktopLauncher.h"

#include "engine/PhotoImage.h"
#include "imaging/draw/ImageBridge.h"
#include "platform/qt/WorkerThreads.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <utility>

namespace kelvara {

// Null when the path names no known format or the load fails.
QImage DecodeForPrinting(const std::string& path) {
    PhotoImage photo;
    const std::optional<ImageFormat> format = ImageFormatFromPath(path);
    if (!format || !photo.LoadFile(path.c_str(), *format)) return {};
    return ToQImage(photo);
}

std::string PrintFailedMessage(const std::string& path) {
    return "The photo " + path + " could not be printed: it could not be read as a picture.";
}

DesktopLauncher::DesktopLauncher(Decoder decode) : decode_(std::move(decode)) {
    // Decoded pictures reach OnDecoded through this inbox, on the window's thread.
    inbox_.On<WM_PRINT_PICTURE_DECODED>([this](WM_PRINT_PICTURE_DECODED& decoded) { OnDecoded(decoded); });
}

bool DesktopLauncher::Print(const std::string& path) {
    const WindowHandle window = inbox_.Handle();
    // The decoder and path are captured by value, so the worker never touches the launcher; its
    // result comes back only as a message posted to the window handle.
    return ProgramWorkers().Start([window, path, decode = decode_](std::stop_token stop) {
        QImage picture = decode(path);
        if (!stop.stop_requested()) Post(window, WM_PRINT_PICTURE_DECODED{path, std::move(picture)});
    }, AtExit::Abandon) != kNoWorker;
}

void DesktopLauncher::OnDecoded(WM_PRINT_PICTURE_DECODED& decoded) {
    waiting_.push_back(std::move(decoded));
    // The print dialog's own loop may bring the next picture: it waits for this one to end.
    if (printing_) return;
    printing_ = true;
    while (!waiting_.empty()) {
        // Moved out before pop_front, which would leave a reference to the front dangling.
        const WM_PRINT_PICTURE_DECODED next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.picture.isNull()) {
            ShowMessageBox(nullptr, PrintFailedMessage(next.path), MB_ICONSTOP);
            continue;
        }
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer);
        if (RunModal(dialog) == QDialog::Accepted) PrintPicture(printer, next.picture);
    }
    printing_ = false;
}

void PrintPicture(QPrinter& printer, const QImage& picture) {
    QPainter painter(&printer);
    const QRect page = painter.viewport();
    QSize size = picture.size();
    // Example: a 4000x3000 picture on a 9000x6000 page scales to 8000x6000 and starts 500 across.
    // Small pictures scale up too.
    size.scale(page.size(), Qt::KeepAspectRatio);
    const QRect target(page.x() + (page.width() - size.width()) / 2, page.y() + (page.height() - size.height()) / 2,
                       size.width(), size.height());
    painter.drawImage(target, picture);
}

}  // namespace kelvara
