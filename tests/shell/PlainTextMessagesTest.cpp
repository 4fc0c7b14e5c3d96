// Every message box of the program that names a file, a folder or a template, shown in the real
// box and read as its reader would: the name appears exactly as written, never as markup.
#include "controls/FileChooser.h"
#include "engine/BatchMessages.h"
#include "platform/qt/Channel.h"
#include "forms/LumoForm.h"
#include "platform/FileException.h"
#include "platform/RegistryStore.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "publishing/PackageDialog.h"
#include "publishing/TemplateDialog.h"
#include "shell/ExpView.h"

#include <gtest/gtest.h>

#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MessageBoxProbe.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace kelvara::test {
namespace {

// Names that would be markup, an entity or a comment if a box took them for rich text. Those
// with a '/' are a folder and a file below it where a path is wanted.
const char* const kHostileNames[] = {"t_<img src=x>", "<b>x</b>", "a&amp;b", "<!--x-->y", "&lt;tag&gt; & <i>"};

bool IsOneFolderName(const std::string& name) { return name.find('/') == std::string::npos; }

std::string MakeParentOf(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
}

void WritePhoto(const std::string& path) {
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(QColor(60, 120, 180));
    ASSERT_TRUE(photo.save(QString::fromStdString(MakeParentOf(path)), "JPEG")) << path;
}

// A home of the test's own and an empty registry; the message boxes are the real ones,
// everything else modal stays fake.
struct BoxScene {
    BoxScene() {
        MakeFolder(home / "Desktop");
        RegistryStore::OverrideCurrentUser(RegistryStore::CreateInMemory());
    }
    ~BoxScene() { RegistryStore::OverrideCurrentUser(nullptr); }

    TemporaryHome home;
    FakeServices fakes;
    ScopedServices realBoxes{ServiceSet{&DesktopMessageBoxes(), nullptr, nullptr, nullptr}};
    MessageBoxProbe probe;
};

struct MessagePath {
    const char* name;
    bool needsOneFolderName;
    // Leads the program to a box naming `name`; `root` is an empty folder of the test's own.
    std::function<void(BoxScene& test, const std::string& root, const std::string& name)> show;
};

// Clicks the button in the package dialog and stays there until the box its job ends with has
// been shown; any other dialog run meanwhile (the template chooser) is answered with OK.
void ClickInPackageDialog(FakeServices& fakes, int id) {
    fakes.modal.script = [id](QDialog& dialog) {
        auto* package = dynamic_cast<PackageDialog*>(&dialog);
        if (package == nullptr) {
            // The template chooser reads its templates on a worker; OK waits for them.
            if (auto* chooser = dynamic_cast<TemplateDialogWindow*>(&dialog)) {
                while (chooser->ReadingTemplates()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            FindControlAs<QAbstractButton>(&dialog, IDOK)->click();
            return;
        }
        FindControlAs<QAbstractButton>(&dialog, id)->click();
        while (package->Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
}

const MessagePath kPaths[] = {
    {"a command meets a missing file", false,
     [](BoxScene&, const std::string& root, const std::string& name) {
         RunCommand(nullptr, [&] { throw FileException(root + "/" + name, ENOENT); });
     }},
    {"a chosen file would be replaced", true,
     [](BoxScene& test, const std::string& root, const std::string& name) {
         const std::string path = MakeParentOf(root + "/" + name + ".jpg");
         WriteFile(path, "x");
         test.fakes.pickers.filesAnswer = {path};
         // No to replacing; the second file dialog is cancelled.
         test.probe.onSeen = [&test](const MessageBoxProbe::Seen&) { test.fakes.pickers.filesAnswer.clear(); };
         FileChooser chooser("All Files|*.*||", root);
         EXPECT_EQ(chooser.Browse("", "jpg", ""), "");
         test.probe.onSeen = nullptr;
     }},
    {"a folder cannot take a new name", false,
     [](BoxScene& test, const std::string&, const std::string& name) {
         MakeFolder(test.home / "Alpha");
         if (IsOneFolderName(name)) MakeFolder(test.home / name);  // the name is taken; else it is not a folder name
         CExpView tree(nullptr, [] { return std::vector<DriveNode>{{"/", DriveKind::Fixed}}; });
         ASSERT_TRUE(DeliverUntil([&] { return !tree.Busy(); }));  // My Documents is read on a worker
         QTreeWidgetItem* alpha = nullptr;
         for (int i = 0; i < tree.MyDocumentsNode()->childCount(); ++i) {
             if (CExpView::NameOf(tree.MyDocumentsNode()->child(i)) == "Alpha") alpha = tree.MyDocumentsNode()->child(i);
         }
         ASSERT_NE(alpha, nullptr);
         ASSERT_TRUE(tree.OnEndLabelEdit(alpha, name));  // refused when the rename's worker answers
         ASSERT_TRUE(DeliverUntil([&] { return !tree.Busy(); }));
         std::filesystem::remove_all(test.home / "Alpha");
         if (IsOneFolderName(name)) std::filesystem::remove_all(test.home / name);
     }},
    {"a website was made from a template", true,
     [](BoxScene& test, const std::string& root, const std::string& name) {
         const ScopedEnvironment data("XDG_DATA_HOME", root + "/data");
         WriteFile(MakeParentOf(root + "/data/kelvara/templates/" + name + "/index.htm"), "<html><body>lumo_images</body></html>");
         WritePhoto(root + "/out/beach.jpg");
         WritePhoto(root + "/thumbs/beach.jpg");
         const TemplateChooser saved = g_templateDialog;
         g_templateDialog.templateName = name;
         ClickInPackageDialog(test.fakes, kCreateWebsiteButton);
         RunPackageDialog(nullptr, root + "/out", root + "/thumbs");
         g_templateDialog = saved;
     }},
    {"a ZIP package was made of a folder", false,
     [](BoxScene& test, const std::string& root, const std::string& name) {
         const std::string output = root + "/" + name;
         WritePhoto(output + "/beach.jpg");
         ClickInPackageDialog(test.fakes, kCreateZipButton);
         RunPackageDialog(nullptr, output, output + "/thumbs");
     }},
    {"a run ends with files it could not read or write", true,
     [](BoxScene&, const std::string& root, const std::string& name) {
         LumoForm form;
         Post(form.Handle(), WM_BATCH_FILE_FAILED{root + "/in/" + name, ""});
         Post(form.Handle(), WM_BATCH_WRITE_FAILED{root + "/out/" + name, ""});
         Post(form.Handle(), WM_BATCH_FINISHED{});
         QCoreApplication::sendPostedEvents();
     }},
};

TEST(PlainTextMessages, EveryBoxShowsTheNameAsWritten) {
    BoxScene scene;
    for (const MessagePath& path : kPaths) {
        for (const char* name : kHostileNames) {
            if (path.needsOneFolderName && !IsOneFolderName(name)) continue;
            SCOPED_TRACE(std::string(path.name) + " with " + name);
            TempDir root;
            scene.probe.seen.clear();
            path.show(scene, root.Path(), name);
            ASSERT_FALSE(scene.probe.seen.empty()) << "no box was shown";
            const MessageBoxProbe::Seen& box = scene.probe.seen.back();
            EXPECT_EQ(box.format, Qt::PlainText);
            EXPECT_NE(box.read.toStdString().find(name), std::string::npos) << "the box reads: " << box.read.toStdString();
        }
    }
}

}  // namespace
}  // namespace kelvara::test
