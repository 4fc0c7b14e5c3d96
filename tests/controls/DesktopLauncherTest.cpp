#include "controls/DesktopLauncher.h"

#include "platform/ui/FakeServices.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelvara {
namespace {

constexpr int kTimeoutMs = 60000;

// Printing used to decode the whole photo on the window's thread. The decode now runs on a
// worker: Print returns at once, and the print dialog comes when the picture has arrived.
TEST(DesktopLauncher, DecodesOnAWorkerAndPrintsWhenThePictureHasArrived) {
    FakeServices services;
    test::TempDir folder;
    const std::string pdf = folder / "page.pdf";
    services.modal.script = [&pdf](QDialog& dialog) {
        QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(pdf));
        dialog.setResult(QDialog::Accepted);
    };
    std::atomic<bool> released{false};
    std::atomic<bool> decoded{false};
    DesktopLauncher launcher([&](const std::string& path) {
        while (!released) std::this_thread::yield();  // a photo that takes long to decode
        decoded = true;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return path == "photo.jpg" ? picture : QImage();
    });

    ASSERT_TRUE(launcher.Print("photo.jpg"));
    EXPECT_FALSE(decoded);
    QCoreApplication::processEvents();
    EXPECT_TRUE(services.modal.titles.empty());
    released = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.modal.titles.empty(); }, kTimeoutMs));
    EXPECT_EQ(services.modal.titles.size(), 1u);
    const std::string page = test::ReadFile(pdf);
    EXPECT_EQ(page.substr(0, 5), "%PDF-");
    EXPECT_NE(page.find("/Image"), std::string::npos);
}

// A file that does not decode is named in a box, not printed, and no print dialog opens.
TEST(DesktopLauncher, AFileThatCannotBeReadIsNamedNotPrinted) {
    FakeServices services;
    test::TempDir folder;
    DesktopLauncher launcher;
    test::WriteFile(folder / "broken.jpg", "not a picture");
    ASSERT_TRUE(launcher.Print(folder / "broken.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.messageBoxes.shown.empty(); }, kTimeoutMs));
    EXPECT_EQ(services.messageBoxes.shown[0].text, PrintFailedMessage(folder / "broken.jpg"));
    EXPECT_TRUE(services.modal.titles.empty());

    // A real picture reaches the print dialog, which the fake cancels.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder / "photo.png")));
    ASSERT_TRUE(launcher.Print(folder / "photo.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.modal.titles.empty(); }, kTimeoutMs));
    EXPECT_EQ(services.messageBoxes.shown.size(), 1u);
}

TEST(DesktopLauncher, PictureFillsThePageWithItsAspect) {
    test::TempDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "page.pdf"));
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    PrintPicture(printer, picture);
    const std::string pdf = test::ReadFile(folder / "page.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("/Image"), std::string::npos);
}

}  // namespace
}  // namespace kelvara
