// The window of the watermark dialog, built for one opening over g_watermarkDialog's data.
#pragma once

#include <QDialog>

namespace kelvara {

class WatermarkDialog;

class WatermarkDialogWindow : public QDialog {
public:
    WatermarkDialogWindow(WatermarkDialog& data, QWidget* parent);

private:
    WatermarkDialog& data_;
};

}  // namespace kelvara
