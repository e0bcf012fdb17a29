// From the start of the process to the main window shown and activated, with the shipped
// catalogue and its pictures, split into its steps. One start per run; run it a few times:
//   for i in 1 2 3 4 5; do QT_QPA_PLATFORM=offscreen build/app/quorell-bench-startup; done
// It lives in the application folder, where the program finds its package and product file.
// The catalogue steps are timed on their own first (package, parsing without the pictures, the
// pictures), then the real window starts as the program does; "window" is what its start costs
// beyond those steps.

#include "catalogue/ProductInfo.h"
#include "catalogue/VideoSettings.h"
#include "package/Encryption.h"
#include "settings/Registry.h"
#include "shell/MainForm.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Milliseconds since the process was started, from its start time in /proc (clock ticks).
double MsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Load(const QByteArray& document, const QString& custom) {
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes = document;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TVideoSettings settings;
    settings.CustomFormatsPath = custom;
    settings.LoadFromStream(buffer, QStringLiteral("catalogue"));
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const double beforeMain = MsSinceProcessStart();
    QElapsedTimer total;
    total.start();
    QApplication app(argc, argv);
    const double application = static_cast<double>(total.nsecsElapsed()) / 1e6;

    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    Registry().SetFilePath(home.filePath(QStringLiteral("config/registry.reg")));
    InitProductInfo();
    XMLLanguage().LoadLanguage(QStringLiteral("English"));
    const QString custom = home.filePath(QStringLiteral("CustomFormats.xml"));

    // The catalogue's steps on their own.
    QElapsedTimer step;
    step.start();
    const QByteArray document = DecodeProtectedFile(PackageFileName());
    const double package = static_cast<double>(step.nsecsElapsed()) / 1e6;
    QString text = QString::fromUtf8(document);
    text.remove(QRegularExpression(QStringLiteral("<ImgData>[^<]*</ImgData>"),
                                   QRegularExpression::CaseInsensitiveOption));
    const QByteArray withoutPictures = text.toUtf8();
    // The best of three of each, so that a busy moment of the machine does not make one step
    // look cheaper than nothing.
    double parse = 1e9;
    double whole = 1e9;
    for (int run = 0; run < 3; ++run) {
        whole = std::min(whole, Load(document, custom));
        parse = std::min(parse, Load(withoutPictures, custom));
    }
    const double pictures = whole - parse;

    // The real start of the window.
    step.restart();
    TDialogs dialogs;
    TQuorellMainForm form(dialogs, TStartupOptions{});
    form.show();
    while (!form.Activated() && !form.StartFailed()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double window = static_cast<double>(step.nsecsElapsed()) / 1e6;
    if (form.StartFailed()) {
        std::fprintf(stderr, "the window did not start\n");
        return 1;
    }
    const double rest = window - package - parse - pictures;
    std::printf("process start to main  %7.1f ms\n", beforeMain);
    std::printf("application object     %7.1f ms\n", application);
    std::printf("package                %7.1f ms\n", package);
    std::printf("parse                  %7.1f ms\n", parse);
    std::printf("pictures               %7.1f ms\n", pictures);
    std::printf("window                 %7.1f ms\n", rest);
    std::printf("start to window shown  %7.1f ms (without the separate catalogue timings)\n",
                beforeMain + application + window);
    return 0;
}
