#include "ConverterFrame.h"

#include "shell/ActivateWindow.h"
#include "shell/AppCommunicate.h"
#include "shell/CmdParser.h"

#include "catalogue/ProductInfo.h"
#include "joblist/JobListModel.h"
#include "support/DebugLog.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"
#include "widgets/GradientPanel.h"

#include <QGuiApplication>
#include <QTimer>
#include <exception>

TConverterFrame::TConverterFrame(TDialogs& dialogs, TStartupOptions startup, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_startup(std::move(startup)),
      m_jobs(std::make_unique<TJobListModel>()) {
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(ConverterColors::WindowBackground));
    setPalette(colours);
    m_scheduler =
        std::make_unique<TScheduler>(*m_jobs, [this]() -> std::optional<TConversionSetup> {
            return m_setupSource ? m_setupSource() : std::nullopt;
        });
}

TConverterFrame::~TConverterFrame() {
    // The scheduler stops its workers and waits for them before the list goes.
    m_scheduler.reset();
}

bool TConverterFrame::OnMainFormShown() {
    Log(QStringLiteral("LoadVideoConverterConfig()"));
    try {
        m_core.reset();
        m_core = StartCore(m_startup);
    } catch (const std::exception& error) {
        m_dialogs.Error(
            this, QStringLiteral("Quorell cannot start: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    m_scheduler->SetEncoder(m_core->Encoder);
    m_jobs->Retranslate();
    Log(QStringLiteral("MainForm showed."));
    SetCaption();

    QStringList problems = m_core->Problems;
    if (!m_core->EncoderFound) {
        problems << QStringLiteral("The encoder %1 cannot be run; files cannot be converted.")
                        .arg(m_core->Encoder);
    }
    ShowStartupProblems(problems);
    return true;
}

void TConverterFrame::ShowStartupProblems(const QStringList& problems) {
    if (problems.isEmpty()) {
        return;
    }
    // Shown once the window is on screen, not in the middle of showing it.
    QTimer::singleShot(0, this, [this, problems]() {
        m_dialogs.Warn(window(), problems.join(QLatin1Char('\n')));
    });
}

void TConverterFrame::SetCaption() {
    const QString product = OEMInfo().Product;
    if (product.isEmpty()) {
        return;
    }
    window()->setWindowTitle(product);
    QGuiApplication::setApplicationDisplayName(product);
}

void TConverterFrame::OnFirstActivation() {}

TRemoteReply TConverterFrame::HandleRemoteCommand(const TRemoteCommand& command) {
    switch (command.Id) {
    case DW_QUORELL_START_CONVERT:
        ActivateMainWindow(window());
        break;
    case DW_QUORELL_TERMINATE:
        ActivateMainWindow(window());
        TerminateAllQuiet();
        break;
    default:
        break;
    }
    return TRemoteReply::Handled;
}

void TConverterFrame::SaveSettings() {}

bool TConverterFrame::AnyWorkerRunning() const {
    return m_jobs->AnyWorkerRunning();
}

bool TConverterFrame::TerminateAll() {
    bool stopped = !AnyWorkerRunning();
    m_scheduler->TerminateAll([this, &stopped](const QString& question) {
        stopped = m_dialogs.Ask(window(), question);
        return stopped;
    });
    return stopped;
}

void TConverterFrame::TerminateAllQuiet() {
    m_scheduler->TerminateAllQuiet();
}
