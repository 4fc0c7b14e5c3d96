#include "forms/WatermarkDialogWindow.h"

#include "forms/WatermarkDialog.h"

namespace kelvara {

WatermarkDialogWindow::WatermarkDialogWindow(WatermarkDialog& data, QWidget* parent) : QDialog(parent), data_(data) {
    setWindowTitle(QStringLiteral("Watermark Settings"));
}

}  // namespace kelvara
