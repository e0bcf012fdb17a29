// Throwaway stand-ins for the job list view, adding files, the batch dialogs and the file dialogs,
// until their own code lands. Deleted then.
#include "shell/AddFiles.h"
#include "shell/BatchDialogs.h"

#include "joblist/BatchFiles.h"
#include "joblist/JobListModel.h"
#include "joblist/JobSelection.h"
#include "support/Error.h"
#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"
#include "widgets/JobListView.h"

#include <QContextMenuEvent>
#include <QFileDialog>

TJobListView::TJobListView(TJobListModel& jobs, QWidget* parent) : QTreeView(parent) {
    setModel(&jobs);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // setModel() creates the selection model, so the connections must come after it. A later
    // setModel() would bring a new selection model without them.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TJobListView::SelectionChanged);
    // The focused row can move while the selection stays the same, so both changes raise
    // SelectionChanged.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TJobListView::SelectionChanged);
}

QList<int> TJobListView::SelectedRows() const {
    return SelectedJobRows(*selectionModel());
}

QList<TJobHandle> TJobListView::SelectedJobs() const {
    // The cast holds because the constructor sets a TJobListModel; a model of another type must
    // not be set on this view.
    const auto* jobs = static_cast<const TJobListModel*>(model());
    QList<TJobHandle> handles;
    // The handles follow the order in which SelectedRows() gives the rows.
    for (int row : SelectedRows()) {
        handles.append(jobs->HandleAt(row));
    }
    return handles;
}

// When no item is current, FocusedRow() gives -1 and that row is what HandleAt() receives.
TJobHandle TJobListView::FocusedJob() const {
    return static_cast<const TJobListModel*>(model())->HandleAt(FocusedRow());
}

int TJobListView::FocusedRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TJobListView::RestoreLayout() {}
void TJobListView::StoreLayout() const {}
void TJobListView::ShowColumnChooser() {}
void TJobListView::ApplyTexts() {}

// Keeps the order of the URLs and drops those that do not name a local file, such as web
// addresses.
QStringList DroppedMediaFiles(const QList<QUrl>& urls, QStringList* /*refused*/) {
    QStringList files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    return files;
}

QStringList AskMediaFiles(TDialogs& dialogs, QWidget* owner) {
    return dialogs.OpenFiles(owner, QStringLiteral("Add"), {}, QStringLiteral("All files (*)"));
}

// Appends one record in the Ready state per path and returns the number of paths. Paths are not
// compared, so one given twice makes two records.
int AddVideoToTheList(QWidget* /*owner*/, TJobListModel& jobs, TDialogs& /*dialogs*/,
                      const QString& /*encoder*/, const QStringList& files) {
    for (const QString& file : files) {
        auto record = std::make_unique<TTreeViewRecord>();
        record->Filename = file;
        record->Status = jobs.StatusText(TJobStatus::Ready);
        // The model takes ownership; the record must not be used after this.
        jobs.AddRecordToList(std::move(record));
    }
    return static_cast<int>(files.size());
}

void CancelAddingFiles() {}

// False means only that no file was chosen. A file that cannot be loaded leaves by the exception
// from LoadBatchFile(), so callers have to handle both.
bool LoadBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs) {
    const QString path = dialogs.OpenFile(owner, QStringLiteral("Load"), {},
                                          QStringLiteral("Batch lists (*.xml *.txt)"));
    if (path.isEmpty()) {
        return false;
    }
    LoadBatchFile(jobs, path);
    return true;
}

// False covers both a dismissed dialog and a failed save; unlike loading, a failed result raises
// no TError here.
bool SaveBatchByDialog(QWidget* owner, TJobListModel& jobs, TDialogs& dialogs) {
    const QString path =
        dialogs.SaveFile(owner, QStringLiteral("Save"), {}, QStringLiteral("Batch lists (*.xml)"),
                         QStringLiteral("xml"));
    // The empty path is tested first, so SaveBatch() is not called after the dialog was dismissed.
    return !path.isEmpty() && SaveBatch(jobs, path) == TBatchResult::Done;
}

// Turns any result other than Done into a TError whose message comes from the current language.
void LoadBatchFile(TJobListModel& jobs, const QString& path) {
    if (LoadBatch(jobs, path) != TBatchResult::Done) {
        throw TError(XMLLanguage().Text(QStringLiteral("cSWrongBatch")));
    }
}

// These three wrap Qt's static file dialogs, which block until the user answers and give an empty
// result on cancel.
QStringList TDialogs::OpenFiles(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString TDialogs::OpenFile(QWidget* parent, const QString& caption, const QString& folder,
                           const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString TDialogs::SaveFile(QWidget* parent, const QString& caption, const QString& folder,
                           const QString& filter, const QString& /*defaultSuffix*/) {
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}
