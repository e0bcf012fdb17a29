#include "AddFiles.h"

#include "ProgressForm.h"

#include "engine/VideoConverter.h"
#include "joblist/JobListModel.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/XmlLanguage.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <memory>
#include <mutex>

namespace {

// One run of AddVideoToTheList: whether it was cancelled and the query that runs, which a cancel
// ends from the user-interface thread.
class TAddingRun {
public:
    void Cancel() {
        const std::lock_guard guard(m_lock);
        m_cancelled = true;
        if (m_query != nullptr) {
            m_query->Stop();
        }
    }
    bool Cancelled() {
        const std::lock_guard guard(m_lock);
        return m_cancelled;
    }
    // The converter whose query runs now (null when none), so a cancel can stop it.
    void SetQuery(TVideoConverter* query) {
        const std::lock_guard guard(m_lock);
        m_query = query;
        if (m_cancelled && m_query != nullptr) {
            m_query->Stop();
        }
    }

private:
    std::mutex m_lock;
    bool m_cancelled = false;
    TVideoConverter* m_query = nullptr;
};

// The run in progress; touched on the user-interface thread only.
TAddingRun* g_run = nullptr;

// Reads a file's media information on a thread of its own while this thread keeps handling
// events. False when the query failed or was stopped.
bool QueryMediaInfo(TAddingRun& run, const QString& encoder, const QString& path,
                    TVideoInfo& info) {
    TVideoConverter converter;
    if (!encoder.isEmpty()) {
        converter.Executable = encoder;
    }
    run.SetQuery(&converter);
    bool ok = false;
    const std::unique_ptr<QThread> thread(QThread::create([&converter, &path, &info, &ok] {
        try {
            ok = converter.GetVideoInfo(path, info);
        } catch (const std::exception& error) {
            Log(QStringLiteral("GetVideoInfo failed: ") + ExceptionMessage(error));
        }
    }));
    {
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        thread->start();
        loop.exec();
    }
    // The loop also ends when the program is told to quit: the query is stopped then, and its end
    // still needs this thread's events.
    while (!thread->isFinished()) {
        run.Cancel();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        thread->wait(10);
    }
    thread->wait();
    run.SetQuery(nullptr);
    return ok && !converter.WasTerminated();
}

// Disables every enabled top-level window but the progress window, and enables them again when
// it goes.
class TOtherWindowsDisabled {
public:
    explicit TOtherWindowsDisabled(const QWidget* keep) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (window != keep && window->isEnabled()) {
                window->setEnabled(false);
                m_disabled.append(window);
            }
        }
    }
    ~TOtherWindowsDisabled() {
        for (const QPointer<QWidget>& window : m_disabled) {
            if (window) {
                window->setEnabled(true);
            }
        }
    }
    TOtherWindowsDisabled(const TOtherWindowsDisabled&) = delete;
    TOtherWindowsDisabled& operator=(const TOtherWindowsDisabled&) = delete;

private:
    QList<QPointer<QWidget>> m_disabled;
};

// The progress window stands over the owner's window without being its child, so disabling that
// window leaves it usable.
std::unique_ptr<TProgressForm> MakeProgressForm(QWidget* owner) {
    auto form = std::make_unique<TProgressForm>();
    form->SetPosition(0);
    form->SetCancelEnabled(true);
    if (owner != nullptr) {
        QWidget* ownerWindow = owner->window();
        form->winId();
        if (form->windowHandle() != nullptr && ownerWindow->windowHandle() != nullptr) {
            form->windowHandle()->setTransientParent(ownerWindow->windowHandle());
        }
        form->move(ownerWindow->geometry().center() - form->rect().center());
    }
    return form;
}

} // namespace

int AddVideoToTheList(QWidget* owner, TJobListModel& jobs, TDialogs& /*dialogs*/,
                      const QString& encoder, const QStringList& files) {
    if (g_run != nullptr) {
        Log(QStringLiteral("Files are being added already; the new ones are skipped"));
        return 0;
    }
    if (files.isEmpty()) {
        return 0;
    }
    TAddingRun run;
    g_run = &run;
    const struct Forget {
        ~Forget() { g_run = nullptr; }
    } forget;

    const QPointer<TJobListModel> list(&jobs);
    const QPointer<QWidget> ownerAlive(owner);
    const std::unique_ptr<TProgressForm> form = MakeProgressForm(owner);
    QObject::connect(form.get(), &TProgressForm::CancelRequested, form.get(),
                     [&run] { run.Cancel(); });
    if (owner != nullptr) {
        QObject::connect(owner, &QObject::destroyed, form.get(), [&run] { run.Cancel(); });
    }
    const TOtherWindowsDisabled disabled(form.get());
    form->show();

    const QString processing = XMLLanguage().Text(QStringLiteral("cSProcessing"));
    const auto count = static_cast<int>(files.size());
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const QString& path = files[i];
        Log(path);
        QCoreApplication::processEvents();
        if (run.Cancelled()) {
            break;
        }
        Log(QStringLiteral("AddVideoToTheList()"));
        TVideoInfo info;
        const bool ok = QueryMediaInfo(run, encoder, path, info);
        // A file whose reading was cancelled is not added; nor is anything when the list is gone.
        if (run.Cancelled() || list.isNull() || (owner != nullptr && ownerAlive.isNull())) {
            break;
        }
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = path;
        if (ok) {
            record->VideoInfo = info;
        }
        record->Status = jobs.StatusText(TJobStatus::Ready);
        jobs.AddRecordToList(std::move(record));
        ++added;
        form->SetPosition(static_cast<double>(i) / count * 100.0);
        form->SetStatus(processing + QFileInfo(path).fileName());
        if (run.Cancelled() || form->Cancelled()) {
            break;
        }
    }
    return added;
}

void CancelAddingFiles() {
    if (g_run != nullptr) {
        g_run->Cancel();
    }
}

bool IsAddingFiles() {
    return g_run != nullptr;
}
