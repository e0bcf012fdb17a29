/*
 * Keeps a cached tree of settings in step with a file that other processes may replace. Reads
 * first refresh the cache when the file's stamp has changed; changes go into the cache and into a
 * pending list, which a save replays over a newer file before it writes the whole tree back. One
 * mutex guards the state: the public methods take it and the private ones rely on it being held,
 * so a private method must not call a public one, as the mutex is not recursive. Batches hold back
 * both refreshing and saving.
 */
#include "RegistryStore.h"

#include "settings/FileLock.h"
#include "support/DebugLog.h"
#include "support/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <optional>
#include <sys/stat.h>

namespace {

int64_t Nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Padded to 16 digits so that generations have the same length: 255 becomes "00000000000000ff".
QString NewGeneration() {
    return QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
}

// The first free name "<file>.broken", "<file>.broken.1", ...
QString BrokenFileName(const QString& path) {
    const QString base = path + QStringLiteral(".broken");
    QString name = base;
    for (int i = 1; QFileInfo::exists(name); ++i) {
        name = base + u'.' + QString::number(i);
    }
    return name;
}

void Warn(const QString& text) {
    Log(text);
    qWarning("%s", qPrintable(text));
}

} // namespace

TRegistryStore::TRegistryStore(QString filePath) : filePath_(std::move(filePath)) {}

TRegistryStore::~TRegistryStore() {
    const std::lock_guard guard(mutex_);
    // Changes are pending here only when a batch is still open, since outside a batch Record saves
    // at once.
    if (!pending_.empty()) {
        Save();
    }
}

QString TRegistryStore::FilePath() const {
    const std::lock_guard guard(mutex_);
    return filePath_;
}

void TRegistryStore::SetFilePath(const QString& filePath) {
    const std::lock_guard guard(mutex_);
    // Saved before the path changes, or the changes of an open batch would go into the new file.
    // Clearing loaded_ below makes the next access read the new file.
    if (!pending_.empty()) {
        Save();
    }
    filePath_ = filePath;
    tree_ = TRegTree();
    loaded_ = false;
    stamp_ = TFileStamp();
    generation_.clear();
    blocked_ = false;
}

bool TRegistryStore::KeyExists(const QString& key) {
    const std::lock_guard guard(mutex_);
    EnsureFresh();
    return tree_.FindKey(key) != nullptr;
}

bool TRegistryStore::ValueExists(const QString& key, const QString& name) {
    const std::lock_guard guard(mutex_);
    EnsureFresh();
    return tree_.FindValue(key, name) != nullptr;
}

bool TRegistryStore::ReadData(const QString& key, const QString& name, TRegData& data) {
    const std::lock_guard guard(mutex_);
    EnsureFresh();
    const TRegData* found = tree_.FindValue(key, name);
    if (found == nullptr) {
        return false;
    }
    data = *found;
    return true;
}

void TRegistryStore::WriteData(const QString& key, const QString& name, const TRegData& data) {
    const std::lock_guard guard(mutex_);
    EnsureFresh();
    // The tree is changed first, so a path that names no key never reaches the pending list.
    if (!tree_.SetValue(key, name, data)) {
        Log(QStringLiteral("Settings: cannot create the key \"%1\"").arg(key));
        return;
    }
    Record(TChange{false, key, name, data});
}

bool TRegistryStore::DeleteKey(const QString& key) {
    const std::lock_guard guard(mutex_);
    EnsureFresh();
    TChange change{true, key, QString(), TRegData()};
    if (!tree_.DeleteKey(key)) {
        return false;
    }
    Record(std::move(change));
    return true;
}

void TRegistryStore::BeginBatch() {
    const std::lock_guard guard(mutex_);
    // Refreshed while the depth is still 0 for an outermost batch: once it is above 0, EnsureFresh
    // no longer looks at the file.
    EnsureFresh();
    ++batchDepth_;
}

void TRegistryStore::EndBatch() {
    const std::lock_guard guard(mutex_);
    // Depth 2 falls to 1 without a save, and 1 to 0 saves; a call without a matching BeginBatch
    // leaves the depth at 0.
    if (batchDepth_ > 0 && --batchDepth_ == 0 && !pending_.empty()) {
        Save();
    }
}

TRegistryStore::TFileStamp TRegistryStore::Stamp() const {
    struct stat info {};
    if (::stat(QFile::encodeName(filePath_).constData(), &info) != 0) {
        return {};
    }
    return {true,
            info.st_dev,
            info.st_ino,
            info.st_size,
            Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

// The lock has a file of its own because each save replaces the settings file by a rename, and a
// lock on that would stay with the replaced file.
QString TRegistryStore::LockPath() const {
    return filePath_ + QStringLiteral(".lock");
}

void TRegistryStore::EnsureFresh() {
    if (!loaded_ || (batchDepth_ == 0 && Stamp() != stamp_)) {
        Load(false);
    }
}

namespace {

struct TFileContent {
    bool Ok = false;
    bool Exists = false;
    QString Error;
    TRegTree Tree;
    QString Generation;
};

TFileContent ReadSettingsFile(const QString& path) {
    TFileContent content;
    QFile file(path);
    // A missing file counts as a good read with an empty tree, so a first run is not treated as a
    // broken file.
    if (!file.exists()) {
        content.Ok = true;
        return content;
    }
    content.Exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        content.Error = file.errorString();
        return content;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        content.Error = file.errorString();
        return content;
    }
    std::optional<TRegTree> tree = TRegTree::Parse(bytes, &content.Error, &content.Generation);
    if (tree) {
        content.Tree = std::move(*tree);
        content.Ok = true;
    }
    return content;
}

} // namespace

void TRegistryStore::Load(bool lockHeld) {
    // The stamp is taken first: should the file change while it is read, the next check reads it
    // again.
    TFileStamp stamp = Stamp();
    TFileContent content = ReadSettingsFile(filePath_);
    std::optional<TFileLock> lock;
    if (!content.Ok && !lockHeld) {
        // Another process may be replacing it right now: look again while holding the lock.
        lock.emplace(LockPath());
        stamp = Stamp();
        content = ReadSettingsFile(filePath_);
    }
    // Set for a failed read too: together with the stamp this keeps an unusable file from being
    // read again at each access until it changes.
    loaded_ = true;
    blocked_ = false;
    tree_ = TRegTree();
    generation_.clear();
    stamp_ = stamp;
    if (content.Ok) {
        tree_ = std::move(content.Tree);
        generation_ = content.Generation;
    } else if (!SetBrokenFileAside(content.Error)) {
        blocked_ = true;
    }
    // Replayed in the order recorded, so deleting a key and then writing a value in it leaves just
    // that value.
    for (const TChange& change : pending_) {
        Apply(change);
    }
}

bool TRegistryStore::SetBrokenFileAside(const QString& reason) {
    const QString aside = BrokenFileName(filePath_);
    if (MoveFileTo(filePath_, aside)) {
        Warn(QStringLiteral("Settings file \"%1\" cannot be used (%2); kept as \"%3\", "
                            "starting with empty settings")
                 .arg(filePath_, reason, aside));
        // Nothing is left at the path, so the stamp becomes that of a missing file and matches the
        // next check.
        stamp_ = TFileStamp();
        return true;
    }
    Warn(QStringLiteral("Settings file \"%1\" cannot be used (%2) and cannot be kept "
                        "aside; settings will not be saved over it")
             .arg(filePath_, reason));
    return false;
}

bool TRegistryStore::FileUnchangedSinceLoad() {
    if (Stamp() != stamp_) {
        return false;
    }
    if (!stamp_.Exists) {
        return true;
    }
    // Times are coarse and inode numbers are reused, so two quick saves of equal size may look
    // alike: the generation written into every save tells them apart.
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return TRegTree::ReadGeneration(file.read(256)) == generation_;
}

void TRegistryStore::Apply(const TChange& change) {
    if (change.Delete) {
        tree_.DeleteKey(change.Key);
    } else {
        tree_.SetValue(change.Key, change.Name, change.Data);
    }
}

void TRegistryStore::Record(TChange change) {
    pending_.push_back(std::move(change));
    if (batchDepth_ == 0) {
        Save();
    }
}

void TRegistryStore::Save() {
    const QString folder = QFileInfo(filePath_).absolutePath();
    if (!QDir().mkpath(folder)) {
        Log(QStringLiteral("Settings: cannot create the folder \"%1\"").arg(folder));
    }
    {
        const TFileLock lock(LockPath());
        if (!lock.Locked()) {
            Log(QStringLiteral("Settings: the lock \"%1\" was not had; saving without it")
                    .arg(LockPath()));
        }
        // Checked under the lock, so that no process that also holds to the lock can save between
        // this check and the commit. Load brings in the newer file and replays pending_, which
        // already holds the change being saved.
        if (!FileUnchangedSinceLoad()) {
            Load(true);
        }
        if (blocked_) {
            Log(QStringLiteral("Settings: changes not saved over the unusable \"%1\"")
                    .arg(filePath_));
        } else {
            const QString generation = NewGeneration();
            QSaveFile file(filePath_);
            const bool saved = file.open(QIODevice::WriteOnly) &&
                               file.write(tree_.Serialize(generation)) >= 0 && file.commit();
            if (saved) {
                // Taken before the lock is released, so this save is not mistaken for one by
                // another process.
                stamp_ = Stamp();
                generation_ = generation;
            } else {
                Log(QStringLiteral("Settings: cannot save \"%1\": %2")
                        .arg(filePath_, file.errorString()));
            }
        }
    }
    pending_.clear();
}
