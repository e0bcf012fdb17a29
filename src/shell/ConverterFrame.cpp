#include "ConverterFrame.h"

#include "shell/AddFiles.h"
#include "shell/OutputFormatPanel.h"
#include "shell/ToolkitTranslation.h"

#include "catalogue/ProductInfo.h"
#include "catalogue/VideoSettings.h"
#include "joblist/AddedJobsInfo.h"
#include "joblist/JobJournal.h"
#include "joblist/JobListModel.h"
#include "joblist/OptionValues.h"
#include "joblist/SizeEstimator.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"
#include "widgets/GradientPanel.h"
#include "widgets/HintBalloon.h"
#include "widgets/JobListView.h"
#include "widgets/JobLogWindow.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>

TConverterFrame::TConverterFrame(TDialogs& dialogs, TStartupOptions startup, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_startup(std::move(startup)),
      m_jobs(std::make_unique<TJobListModel>()) {
    setObjectName(QStringLiteral("TConverterFrame"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(ConverterColors::WindowBackground));
    setPalette(colours);
    m_setupSource = [this] { return DefaultSetup(); };
    m_scheduler =
        std::make_unique<TScheduler>(*m_jobs, [this]() -> std::optional<TConversionSetup> {
            return m_setupSource ? m_setupSource() : std::nullopt;
        });
    m_estimator = std::make_unique<TSizeEstimator>(
        *m_jobs, *m_scheduler, [this]() -> std::optional<TConversionSetup> {
            if (m_setupGiven) {
                return m_setupSource ? m_setupSource() : std::nullopt;
            }
            return PanelSetup();
        });
    m_addedJobs = std::make_unique<TAddedJobsInfo>(*m_jobs);

    m_view = new TJobListView(*m_jobs, this);
    m_view->setObjectName(QStringLiteral("tlFiles"));
    m_actions = CreateConverterActions(this);
    m_parts = BuildConverterLayout(this, m_actions, m_view);
    m_panel = new TOutputFormatPanel(m_dialogs, m_parts.OutputPanelPlace);
    auto* panelLayout = new QVBoxLayout(m_parts.OutputPanelPlace);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_panel);
    m_jobMenu = BuildJobListMenu(this, m_actions);
    m_formatMenu = BuildFormatListMenu(this, m_actions);
    m_balloon = new THintBalloon(this);

    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    connect(&m_updateTimer, &QTimer::timeout, this, &TConverterFrame::UpdateActions);
    ConnectCommands();
    WatchChanges();
    UpdateActions();
}

TConverterFrame::~TConverterFrame() {
    m_journal.reset();
    // The information queries and the scheduler's workers end before the list goes.
    m_addedJobs.reset();
    m_estimator.reset();
    m_scheduler.reset();
}

void TConverterFrame::WatchChanges() {
    TJobListModel* jobs = m_jobs.get();
    const auto schedule = [this] { ScheduleUpdateActions(); };
    connect(jobs, &QAbstractItemModel::rowsInserted, this, schedule);
    connect(jobs, &QAbstractItemModel::rowsRemoved, this, schedule);
    connect(jobs, &QAbstractItemModel::rowsMoved, this, schedule);
    connect(jobs, &QAbstractItemModel::modelReset, this, schedule);
    connect(jobs, &QAbstractItemModel::layoutChanged, this, schedule);
    connect(jobs, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // Progress alone changes no rule.
                if (roles.isEmpty() || roles.contains(TJobListModel::StatusRole)) {
                    ScheduleUpdateActions();
                }
            });
    connect(m_view, &TJobListView::SelectionChanged, this, schedule);
    connect(m_scheduler.get(), &TScheduler::JobStarted, this, schedule);
    connect(m_scheduler.get(), &TScheduler::OutputPanelEnabled, this, [this](bool enabled) {
        // The options of a run are fixed before its first job takes them: open editors and
        // drop-downs close before the panel is disabled.
        if (!enabled) {
            m_panel->ClosePopups();
        }
        m_panel->setEnabled(enabled);
        ScheduleUpdateActions();
    });
    connect(m_panel, &TOutputFormatPanel::FormatsChanged, this, schedule);
    connect(m_panel, &TOutputFormatPanel::SetupChanged, m_estimator.get(),
            &TSizeEstimator::SetupMayHaveChanged);
    connect(m_panel, &TOutputFormatPanel::FormatMenuRequested, this, [this](const QPoint& pos) {
        UpdateActions();
        m_formatMenu->popup(pos);
    });
    connect(m_scheduler.get(), &TScheduler::RunResult, this, &TConverterFrame::ReportRunResult);
    // A question whether to stop the run has no object once the run is over.
    connect(m_scheduler.get(), &TScheduler::RunOver, this, [this] {
        if (m_askingToTerminate) {
            m_dialogs.CloseQuestion();
        }
    });
    connect(m_scheduler.get(), &TScheduler::OverallProgressChanged, this, [this](int percent) {
        m_overallPercent = percent;
        SetCaption();
    });
    connect(m_scheduler.get(), &TScheduler::PriorityRefused, this,
            [this](TJobHandle /*job*/, const QString& text) { ShowErrorLater(text); });
    // A modal dialog opening or closing blocks or frees the main window.
    window()->installEventFilter(this);
}

bool TConverterFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        ScheduleUpdateActions();
    }
    return QWidget::eventFilter(watched, event);
}

void TConverterFrame::ScheduleUpdateActions() {
    if (!m_updateTimer.isActive()) {
        m_updateTimer.start();
    }
}

void TConverterFrame::UpdateActions() {
    m_updateTimer.stop();
    const int listedFormats = m_panel->ListedFormats();
    const TActionState state{*m_jobs, *m_scheduler, m_view->SelectedJobs(), m_view->SelectedRows(),
                             m_view->FocusedRow(), listedFormats,
                             // Adding files holds the other windows as a modal dialog would.
                             QApplication::activeModalWidget() != nullptr || IsAddingFiles()};
    UpdateActionStates(m_actions, state, XMLLanguage());
}

void TConverterFrame::ApplyTexts() {
    FollowLanguageWithToolkitTexts(XMLLanguage().CurrentLanguage());
    ApplyActionTexts(m_actions, XMLLanguage(), OEMInfo().Product);
    m_jobs->Retranslate();
    m_view->ApplyTexts();
    m_panel->ApplyTexts();
    for (TJobLogWindow* logWindow : window()->findChildren<TJobLogWindow*>()) {
        logWindow->ApplyTexts(XMLLanguage());
    }
    UpdateActions();
}

bool TConverterFrame::OnMainFormShown() {
    Log(QStringLiteral("LoadVideoConverterConfig()"));
    // No settings file yet: this user's first start.
    const bool firstStart = m_startup.UserSettings && !QFileInfo::exists(Registry().FilePath());
    try {
        // Nothing may point into the catalogue that goes.
        m_panel->SetCatalogue(nullptr);
        m_core.reset();
        m_core = StartCore(m_startup);
        if (!m_core) {
            Log(QStringLiteral("The start-up was stopped."));
            return false; // the program is ending: nothing to tell
        }
    } catch (const std::exception& error) {
        m_dialogs.Error(this,
                        QStringLiteral("Quorell cannot start: %1").arg(ExceptionMessage(error)));
        return false;
    }
    m_scheduler->SetEncoder(m_core->Encoder);
    m_addedJobs->SetEncoder(m_core->Encoder);
    m_startHintDue = m_startup.UserSettings && (firstStart || ReadFirstTimeSetting());
    m_panel->SetCatalogue(m_core->Settings.get());
    LoadSettings();
    m_panel->LoadListViewItems();
    Log(QStringLiteral("MainForm showed."));
    ApplyTexts();
    SetCaption();

    QStringList problems = m_core->Problems;
    if (!m_core->EncoderFound) {
        problems << FormatText(LangText("cSEncoderCannotRun"), {m_core->Encoder});
    }
    RestoreJobList(problems);
    ShowStartupProblems(problems);
    return true;
}

void TConverterFrame::LoadSettings() {
    // The threads, the priority and the option values were read with the catalogue.
    if (m_startup.UserSettings) {
        m_view->RestoreLayout();
        m_panel->LoadSettings();
    } else {
        m_panel->SetOutputFolder(QString());
    }
}

void TConverterFrame::RestoreJobList(QStringList& problems) {
    if (!m_startup.UserSettings || m_journal) {
        return;
    }
    const QString path = JobJournalPath();
    TJournalRestore restored;
    if (ReadRememberJobListSetting()) {
        restored = RestoreJobJournal(*m_jobs, path);
        if (!restored.Problem.isEmpty()) {
            problems << FormatText(LangText("cSJobListSetAside"),
                                   {path, restored.Problem,
                                    restored.SetAsideAs.isEmpty() ? path : restored.SetAsideAs});
            // A journal that could not be moved aside is not written over.
            if (restored.SetAsideAs.isEmpty()) {
                return;
            }
        }
    }
    m_journal =
        std::make_unique<TJobJournal>(*m_jobs, path, [] { return ReadRememberJobListSetting(); });
    connect(m_journal.get(), &TJobJournal::WriteFailed, this, [this](const QString& problem) {
        m_dialogs.Notify(window(), QMessageBox::Warning,
                         FormatText(LangText("cSJobListNotKept"), {problem}),
                         QStringLiteral("JobListNotKept"));
    });
    // The journal then holds the states the jobs came back in.
    if (restored.Restored > 0) {
        m_journal->ScheduleWrite();
    }
}

void TConverterFrame::CloseJournal() {
    if (m_journal) {
        m_journal->Close();
    }
}

void TConverterFrame::ShowStartupProblems(const QStringList& problems) {
    if (problems.isEmpty()) {
        return;
    }
    // Shown once the window is on screen, not in the middle of showing it, and without waiting:
    // the first activation and the own command line go on meanwhile.
    QTimer::singleShot(0, this, [this, problems]() {
        m_dialogs.Notify(window(), QMessageBox::Warning, problems.join(QLatin1Char('\n')),
                         QStringLiteral("StartupProblems"));
    });
}

void TConverterFrame::SetCaption() {
    const QString product = OEMInfo().Product;
    if (product.isEmpty()) {
        return;
    }
    QGuiApplication::setApplicationDisplayName(product);
    // Ending with the product's name, the title gets no second one from the platform.
    window()->setWindowTitle(m_overallPercent == TRunProgress::NoRun
                                 ? product
                                 : QStringLiteral("%1% - %2").arg(m_overallPercent).arg(product));
}

void TConverterFrame::OnFirstActivation() {
    m_panel->SelectStartFormat();
    // The program's own command line is handled right after this step (it needs the catalogue),
    // so a start by the installer is looked at once that has happened; a later start's mark has
    // no effect.
    QTimer::singleShot(0, this, [this] {
        if (m_runFromInstaller) {
            m_runFromInstaller = false;
            m_actions.ConfigureFormats->trigger();
        }
    });
    UpdateActions();
}

void TConverterFrame::SetSetupSource(TScheduler::TSetupSource source) {
    m_setupSource = std::move(source);
    m_setupGiven = true;
    m_estimator->SetupMayHaveChanged();
}

std::optional<TConversionSetup> TConverterFrame::PanelSetup() const {
    std::optional<TConversionSetup> setup = m_panel->ConversionSetup();
    if (setup) {
        setup->Choices.CopyStreams = ReadCopyStreamsSetting();
    }
    return setup;
}

std::optional<TConversionSetup> TConverterFrame::DefaultSetup() const {
    std::optional<TConversionSetup> setup = PanelSetup();
    if (setup) {
        ForceFolder(setup->OutputFolder);
    }
    return setup;
}

void TConverterFrame::SaveSettings() {
    if (!m_startup.UserSettings || !m_core) {
        return;
    }
    const TRegistryBatch batch;
    m_view->StoreLayout();
    WriteFirstTimeSetting(m_startHintDue);
    WriteConverterThreadsSetting(ConverterThreads());
    m_panel->SaveSettings();
    WriteConverterPrioritySetting(ConverterPriority());
}

bool TConverterFrame::AnyWorkerRunning() const {
    return m_jobs->AnyWorkerRunning();
}

bool TConverterFrame::TerminateAll() {
    if (!AnyWorkerRunning()) {
        return true;
    }
    bool stopped = false;
    const int run = m_scheduler->RunNumber();
    m_scheduler->TerminateAll([this, run, &stopped](const QString& question) {
        m_askingToTerminate = true;
        const bool yes = m_dialogs.Ask(window(), question);
        m_askingToTerminate = false;
        // The answer is about the run that was asked about; it stops what of that run still runs.
        // A run that ended meanwhile closed the question (its result shows), and a later run was
        // never asked about.
        stopped = yes && m_scheduler->Running() && m_scheduler->RunNumber() == run;
        return stopped;
    });
    ScheduleUpdateActions();
    return stopped;
}

void TConverterFrame::TerminateAllQuiet() {
    m_scheduler->TerminateAllQuiet();
    ScheduleUpdateActions();
}
