// The controls both settings windows have, laid out in code by a few build functions and
// kept as members, each with its id (forms/ControlIds.h): the folder rows, the size and
// output options, the progress bar and the row of buttons. The words on them are the
// window's own (SettingsTexts). The data exchange of the settings, the states the enable
// rules decide and the output folders that follow the input are done here for both windows.
#pragma once

#include <QStringList>

#include <array>
#include <string>

#include "forms/EnableRules.h"
#include "forms/InputValidation.h"
#include "forms/SettingsPersistence.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLayout;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QWidget;

namespace kelvara {

class ImageButton;

// The labels and choices one window gives the shared controls.
struct SettingsTexts {
    const char* input;
    const char* output;
    const char* thumbs;
    const char* autoset;
    const char* view;
    const char* explore;
    const char* heightUnit;
    const char* shorterUnit;
    QStringList thumbTypes;  // "JPEG" first, "Bitmap" second, in the window's words
    const char* watermark;
    const char* testSample;
    const char* resize;
    const char* rotate;
    const char* packages;
    bool upload;       // the window has an Upload button
    bool fastVisible;  // "Resize Fast" can be changed here
    const char* about;  // null: the About button is hidden
    // The controls scroll where the window is smaller than they are (a window of its own on a
    // small or scaled screen; the form scrolls as a whole inside the main frame).
    bool scrolls = false;
};

class SettingsControls {
public:
    // Builds every control into host, whose layout it becomes.
    void Build(QWidget* host, const SettingsTexts& texts);

    // Both directions of the data exchange; false when a field does not parse (its box, which
    // names it, shown and the focus on it), and the caller's command then stops. Reading skips
    // the sizes of the resizes not chosen (their values stay as they were), takes the quality
    // as a run writes it (UsedJpegQuality, any whole number clamped), which the field then
    // shows, and takes the folders as the person means them (ResolveTypedPath), which their
    // fields then show. The folder fields are path fields (platform/ui/PathField.h): a folder
    // whose name is not UTF-8 keeps its bytes.
    bool Exchange(BatchSettings& settings, bool saving);

    // What the enable rules need to know, as the controls show it now.
    FormFacts Facts(InterfaceKind kind, bool running, bool anotherRunning) const;
    void Apply(const ControlStates& states);

    // The control where the person mends a field the checks before a run refuse: its edit
    // (the input's while the output and thumbnail folders follow it), or the button that
    // opens the watermark settings.
    QWidget* Field(InputField field) const;

    // With "autoset" on, the output and thumbnail folders become the input's "out" and
    // "thumbs" sub-folders (both empty for an empty input); nothing with it off.
    void FollowInput();
    // "~" and relative paths in the folder fields made absolute, in the fields.
    void ResolveTypedFolders();

    QWidget* host = nullptr;
    QLineEdit* input = nullptr;
    QLineEdit* output = nullptr;
    QLineEdit* thumbs = nullptr;
    QCheckBox* autoset = nullptr;
    std::array<QRadioButton*, 3> resizeTo{};  // by ResizeAction
    QLineEdit* percent = nullptr;
    QLineEdit* height = nullptr;
    QLineEdit* shorterSide = nullptr;
    QCheckBox* fast = nullptr;
    QLineEdit* quality = nullptr;
    QLineEdit* thumbSize = nullptr;
    QComboBox* thumbType = nullptr;
    QComboBox* effect = nullptr;
    QCheckBox* useWatermark = nullptr;
    ImageButton* watermark = nullptr;
    QProgressBar* progress = nullptr;
    ImageButton* testSample = nullptr;
    ImageButton* resize = nullptr;
    ImageButton* rotate = nullptr;
    ImageButton* packages = nullptr;
    ImageButton* upload = nullptr;  // null in a window without Upload
    ImageButton* about = nullptr;
    ImageButton* toggle = nullptr;
    ImageButton* help = nullptr;

private:
    QGroupBox* BuildFolders(const SettingsTexts& texts);
    QLineEdit* AddFolderRow(QGridLayout* grid, int row, const char* label, std::array<int, 4> ids,
                            const SettingsTexts& texts);
    QGroupBox* BuildSize(const SettingsTexts& texts);
    QGroupBox* BuildOutput(const SettingsTexts& texts);
    QLayout* BuildButtons(const SettingsTexts& texts);
    ImageButton* Button(int id, const char* text);
    QLineEdit* NumberField(int id);
    void ExchangeThumbType(std::string& value, bool saving);
    void TakeUsedQuality(int& value);
};

}  // namespace kelvara
