#include <QApplication>
#include <gtest/gtest.h>

// Widget tests run in a QApplication on the offscreen platform (set by CTest), so windows can be
// made, shown and clicked without a display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // A test closes windows while it waits on events of its own.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
