// quorell-guide-html: writes the user guide as an HTML page, for Help to open.
//   quorell-guide-html GUIDE.md OUTPUT.html
#include "GuideHtml.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

// Exit code 2 means wrong usage, 1 a file that cannot be read or written.
int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The program's own name counts as the first of the three.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: quorell-guide-html GUIDE.md OUTPUT.html\n");
        return 2;
    }
    QFile input(args[1]);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quorell-guide-html: %s: %s\n", qPrintable(args[1]),
                     qPrintable(input.errorString()));
        return 1;
    }
    const QByteArray html = GuideHtml(QString::fromUtf8(input.readAll())).toUtf8();
    // QSaveFile writes to a temporary file and puts it in place only at commit(), which is reached
    // after a complete write; on a failure before that, an existing page stays as it was.
    QSaveFile output(args[2]);
    if (!output.open(QIODevice::WriteOnly) || output.write(html) != html.size() ||
        !output.commit()) {
        std::fprintf(stderr, "quorell-guide-html: %s: %s\n", qPrintable(args[2]),
                     qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
