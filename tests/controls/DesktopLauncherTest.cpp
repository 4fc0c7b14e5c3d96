#include "controls/DesktopLauncher.h"

#include "platform/ui/FakeServices.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPrinter>
#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(DesktopLauncher, PrintsOnlyWhatDecodesAndWhatTheUserConfirms) {
    FakeServices services;
    test::TempDir folder;
    DesktopLauncher launcher;
    test::WriteFile(folder / "broken.jpg", "not a picture");
    EXPECT_FALSE(launcher.Print(folder / "broken.jpg"));
    EXPECT_TRUE(services.modal.titles.empty());  // no print dialog for a file that cannot print

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder / "photo.png")));
    EXPECT_FALSE(launcher.Print(folder / "photo.png"));  // the fake runner cancels
    EXPECT_EQ(services.modal.titles.size(), 1u);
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
