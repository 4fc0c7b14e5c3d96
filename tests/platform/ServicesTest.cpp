#include "platform/ui/Services.h"

#include "platform/ui/FakeServices.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(ConvertFileFilter, PatternPartOnly) {
    struct Case {
        const char* filter;
        const char* converted;
    };
    const Case cases[] = {
        {"Image Files (*.bmp;*.jpg)|*.bmp;*.jpg;*.jpeg;*.png;*.gif||",
         "Image Files (*.bmp *.jpg *.jpeg *.png *.gif)"},
        {"All Files (*.*)|*.*||", "All Files (*)"},
        {"ZIP|*.zip|All|*.*||", "ZIP (*.zip);;All (*)"},
        {"Pictures|*.jpg|", "Pictures (*.jpg)"},
        {"", ""},
        {"Broken|", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertFileFilter(c.filter).toStdString(), c.converted) << c.filter;
}

TEST(FakeServices, InstalledForTheirScopeOnly) {
    const ServiceSet before = Services();
    {
        FakeServices fakes;
        EXPECT_EQ(Services().messageBox, &fakes.messageBoxes);
        fakes.messageBoxes.answers = {IDNO};
        EXPECT_EQ(ShowMessageBox(nullptr, "Would you like to see the resized images?", MB_YESNO | MB_ICONQUESTION),
                  IDNO);
        EXPECT_EQ(ShowMessageBox(nullptr, "Again?", MB_YESNO), IDYES);  // nothing queued
        EXPECT_EQ(fakes.messageBoxes.shown.size(), 2u);
        EXPECT_EQ(fakes.messageBoxes.shown[0].caption, "Kelvara");
    }
    EXPECT_EQ(Services().messageBox, before.messageBox);
    EXPECT_EQ(Services().launcher, before.launcher);
}

TEST(FakeServices, MessageBoxDeliversQueuedEventsWhileOpen) {
    FakeServices fakes;
    fakes.messageBoxes.pumpEventsWhileOpen = true;
    int openWhenDelivered = -1;
    QTimer::singleShot(0, [&] { openWhenDelivered = fakes.messageBoxes.openCount; });
    ShowMessageBox(nullptr, "A file could not be processed.");
    EXPECT_EQ(openWhenDelivered, 1);
}

TEST(FakeServices, ModalRunnerRunsTheScriptOnTheDialog) {
    FakeServices fakes;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Rotate"));
    auto* ok = new QPushButton(&dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    EXPECT_EQ(RunModal(dialog), QDialog::Rejected);  // no script: cancelled
    fakes.modal.script = [ok](QDialog&) { ok->click(); };
    EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
    EXPECT_EQ(fakes.modal.titles, (std::vector<std::string>{"Rotate", "Rotate"}));
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace kelvara
