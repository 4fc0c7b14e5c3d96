// Small windows the program carries without using them at work: a list view of the document
// skeleton, two dialogs that nothing opens, and the TIFF test dialog behind the settings
// form's hidden "tt" button.
#pragma once

#include <QDialog>
#include <QListWidget>

namespace kelvara {

// A list view that shows one item, "Item!", once it has been drawn.
class CLumoView : public QListWidget {
public:
    explicit CLumoView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Help": a "Close" button (1) and a browser area (1016).
class HelpDialog : public QDialog {
public:
    static constexpr int kTemplateId = 150;
    explicit HelpDialog(QWidget* parent = nullptr);
};

// "Dialog": "OK" (1), "Cancel" (2), "Button1" (1025) and an edit box (212).
class SpareDialog : public QDialog {
public:
    static constexpr int kTemplateId = 154;
    explicit SpareDialog(QWidget* parent = nullptr);
};

// "Dialog": "open" (1078) asks for a TIFF file and drops the choice; "save" (1026) and
// "resize" (1077) do nothing.
class TiffTestDialog : public QDialog {
public:
    static constexpr int kTemplateId = 193;
    explicit TiffTestDialog(QWidget* parent = nullptr);

    void OnOpen();
};

// The list-style commands 59408 to 59413 of the main frame: always disabled, since its right
// pane is never a CLumoView.
bool IsListStyleCommand(int command);
inline bool ListStyleCommandEnabled(int) { return false; }

}  // namespace kelvara
