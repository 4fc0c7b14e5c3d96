// The windows the two interfaces open or steer that live outside forms/ (the folder tree, the
// main frame, the rotate, package, upload, About and TIFF test dialogs). The application
// installs these hooks before it builds the form; forms/ never links the shell or publishing.
// A hook left empty does nothing.
#pragma once

#include <functional>
#include <string>

#include "forms/SettingsPersistence.h"

class QWidget;

namespace kelvara {

struct FormHooks {
    // The folder tree selects a folder (which reaches LumoForm::SetInputFolder through the
    // main frame, and loads the thumbnail browser), and re-reads its folders after a run
    // wrote some.
    std::function<void(const std::string& folder)> selectPath;
    std::function<void()> refreshTree;
    // The main frame, shown or hidden by the interface toggles.
    std::function<void(bool show)> showMainFrame;
    // The program ends (the Dialog-mode window's close box).
    std::function<void()> closeApplication;
    // The desktop folder, the input folder of a first run.
    std::function<std::string()> desktopPath;
    // Modal windows of later subsystems.
    // The rotate dialog gets the output folder and the thumbnail folder, whose thumbnails
    // turn with their photos.
    std::function<void(QWidget* owner, const std::string& folder, const std::string& thumbFolder)> rotate;
    std::function<void(QWidget* owner, const std::string& outputFolder, const std::string& thumbFolder)> packages;
    // The upload dialog edits the FTP settings in place, whatever it returns.
    std::function<void(QWidget* owner, FtpUploadSettings& ftp, const std::string& outputFolder)> upload;
    std::function<void(QWidget* owner)> about;
    std::function<void(QWidget* owner)> testDialog;
};

// The hooks in use; empty until the application installs them.
FormHooks& ApplicationFormHooks();

}  // namespace kelvara
