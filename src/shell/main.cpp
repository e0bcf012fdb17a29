#include "shell/ConverterFrame.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TConverterFrame frame;
    frame.show();
    return QApplication::exec();
}
