// The program's launcher: the desktop's handlers for folders, files and addresses (through
// the window layer's), and printing a picture file with the program's own decoders.
//
// A photo is decoded for printing on a program worker, since a large one takes long; the
// print dialog follows on the window's thread once the picture has arrived. Pictures asked
// for while a print dialog is open wait their turn.
#pragma once

#include <QImage>

#include <deque>
#include <functional>
#include <string>

#include "platform/qt/Channel.h"
#include "platform/ui/Services.h"

class QPrinter;

namespace kelvara {

// A picture decoded for printing; null when the file could not be decoded.
struct WM_PRINT_PICTURE_DECODED {
    std::string path;
    QImage picture;
};

// The picture of a file as the program's decoders read it; null when it cannot be decoded.
QImage DecodeForPrinting(const std::string& path);

class DesktopLauncher : public DesktopLauncherBase {
public:
    // Turns a file into the picture to print; called on a worker.
    using Decoder = std::function<QImage(const std::string& path)>;

    explicit DesktopLauncher(Decoder decode = DecodeForPrinting);

    // Starts decoding the picture on a worker and returns. Once decoded, asks for a printer
    // (the print dialog through RunModal) and prints the picture fitted to the page, centred;
    // a file that cannot be decoded is named in a box. False when no worker could start.
    bool Print(const std::string& path) override;

private:
    void OnDecoded(WM_PRINT_PICTURE_DECODED& decoded);

    Decoder decode_;
    std::deque<WM_PRINT_PICTURE_DECODED> waiting_;
    bool printing_ = false;
    Inbox inbox_;
};

// Draws the picture on the printer's page, fitted with its aspect kept and centred.
void PrintPicture(QPrinter& printer, const QImage& picture);

// The box for a file that could not be printed.
std::string PrintFailedMessage(const std::string& path);

}  // namespace kelvara
