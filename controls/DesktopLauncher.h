// The program's launcher: the desktop's handlers for folders, files and addresses (through
// the window layer's), and printing a picture file with the program's own decoders.
#pragma once

#include "platform/ui/Services.h"

class QImage;
class QPrinter;

namespace kelvara {

class DesktopLauncher : public DesktopLauncherBase {
public:
    // Asks for a printer (the print dialog through RunModal) and prints the picture fitted to
    // the page, centred. False when the file cannot be decoded or the user cancels.
    bool Print(const std::string& path) override;
};

// Draws the picture on the printer's page, fitted with its aspect kept and centred.
void PrintPicture(QPrinter& printer, const QImage& picture);

}  // namespace kelvara
