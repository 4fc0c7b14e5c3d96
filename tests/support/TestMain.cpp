// Test entry point: a QApplication exists for the whole run so fonts, images and widgets work;
// the test set-up selects the offscreen platform, so no display is needed. Widgets are drawn
// in the Fusion style, the same on every machine.
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kelvara::test::RunBeforeApplication();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
