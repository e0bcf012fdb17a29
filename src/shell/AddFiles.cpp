#include "AddFiles.h"

#include "ProgressForm.h"

#include "engine/MediaQueries.h"
#include "joblist/AddedJobs.h"
#include "joblist/JobListModel.h"
#include "support/DebugLog.h"
#include "support/Error.h"
#include "support/XmlLanguage.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QWindow>
#include <memory>

namespace {

// One run of AddVideoToTheList: whether it was cancelled, and its queries, which a cancel stops
// at once. Touched on the user-interface thread only.
class TAddingRun {
public:
    explicit TAddingRun(TMediaQueries& queries) : m_queries(queries) {}
    void Cancel() { m_queries.Cancel(); }
    bool Cancelled() const { return m_queries.Cancelled(); }

private:
    TMediaQueries& m_queries;
};

// The run in progress; touched on the user-interface thread only.
TAddingRun* g_run = nullptr;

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
                      const QString& encoder, const QStringList& files,
                      const QStringList& relativeFolders) {
    if (g_run != nullptr) {
        Log(QStringLiteral("Files are being added already; the new ones are skipped"));
        return 0;
    }
    if (files.isEmpty()) {
        return 0;
    }
    // The files are read several at a time; rows are added in the given order all the same.
    TMediaQueries queries(encoder, files);
    TAddingRun run(queries);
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
    queries.Run(
        [&](TMediaQueries::TResult&& result) {
            // Nothing is added once the list or its window is gone.
            if (list.isNull() || (owner != nullptr && ownerAlive.isNull())) {
                run.Cancel();
                return;
            }
            Log(QStringLiteral("AddVideoToTheList(): ") + result.File);
            // Results come in the order of the files, so the one taken now is file number `added`.
            std::unique_ptr<TTreeViewRecord> record = AddedJobRecord(jobs, result);
            record->RelativeFolder = relativeFolders.value(added);
            jobs.AddRecordToList(std::move(record));
            ++added;
            form->SetStatus(processing + QFileInfo(result.File).fileName());
            if (form->Cancelled()) {
                run.Cancel();
            }
        },
        // The bar counts the files read, in whatever order their queries end.
        [&](int done) { form->SetPosition(static_cast<double>(done) / count * 100.0); });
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
