/*
 * Keeps a tree of keys and values in memory and mirrors it in one settings file that several
 * processes may change. Reads and writes first call EnsureFresh, which loads the file again when
 * its stamp differs. A change goes into the tree and into pending_; Save then takes the lock file,
 * loads again if another process saved meanwhile, replays pending_ on top and replaces the file.
 * The methods that callers use take mutex_; Load, Save, Record and Report count on it being held.
 * The free Reg functions work on one store for the process.
 */
#include "Registry.h"

#include "support/DebugLog.h"
#include "support/FileLock.h"
#include "support/FileUtils.h"
#include "support/StringUtils.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <cmath>
#include <sys/stat.h>

namespace {

int64_t Nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A random 64-bit number as 16 hex digits, padded with zeros: 255 gives "00000000000000ff". Two
// saves thus get different marks without any shared counter.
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

// Only three kinds are stored: text, a 32-bit number and raw bytes. FromData is the reverse and
// must change together with this.
TRegData ToData(TRegValueType type, const QVariant& value) {
    switch (type) {
    case TRegValueType::String:
        return TRegData::FromString(value.toString());
    case TRegValueType::Integer:
        return TRegData::FromDword(static_cast<uint32_t>(value.toInt()));
    case TRegValueType::Boolean:
        return TRegData::FromDword(value.toBool() ? 1 : 0);
    case TRegValueType::Currency: {
        // Stored as a whole number of ten-thousandths: 12.5 becomes 125000. Rounded, not cut,
        // because the product may lie just below the whole number meant.
        const auto scaled = static_cast<qint64>(std::llround(value.toDouble() * 10000.0));
        QByteArray bytes(8, Qt::Uninitialized);
        qToLittleEndian(scaled, bytes.data());
        return TRegData::FromBinary(bytes);
    }
    case TRegValueType::Float:
    case TRegValueType::Date:
    case TRegValueType::Time:
    case TRegValueType::DateTime: {
        QByteArray bytes(8, Qt::Uninitialized);
        qToLittleEndian(value.toDouble(), bytes.data());
        return TRegData::FromBinary(bytes);
    }
    }
    return TRegData::FromString(value.toString());
}

QVariant EmptyValue(TRegValueType type) {
    switch (type) {
    case TRegValueType::String:
        return QString();
    case TRegValueType::Integer:
        return 0;
    case TRegValueType::Boolean:
        return false;
    default:
        return 0.0;
    }
}

// The data read as the type; nullopt when it is stored with another type.
std::optional<QVariant> FromData(const TRegData& data, TRegValueType type) {
    switch (type) {
    case TRegValueType::String:
        if (data.Kind != TRegDataKind::String) {
            return std::nullopt;
        }
        return data.Text;
    case TRegValueType::Integer:
        if (data.Kind != TRegDataKind::Dword) {
            return std::nullopt;
        }
        // The same 32 bits read with a sign: -1 was stored as 4294967295 and comes back as -1.
        return static_cast<int>(static_cast<int32_t>(data.Number));
    case TRegValueType::Boolean:
        if (data.Kind != TRegDataKind::Dword) {
            return std::nullopt;
        }
        return data.Number != 0;
    default:
        break;
    }
    // The remaining types share this form, and the bytes do not tell which one wrote them. A value
    // must be read as the type it was written with: 12.5 saved as Currency does not give 12.5 when
    // read as Float.
    if (data.Kind != TRegDataKind::Binary || data.Bytes.size() != 8) {
        return std::nullopt;
    }
    if (type == TRegValueType::Currency) {
        return static_cast<double>(qFromLittleEndian<qint64>(data.Bytes.constData())) / 10000.0;
    }
    return qFromLittleEndian<double>(data.Bytes.constData());
}

QString KindText(const TRegData& data) {
    switch (data.Kind) {
    case TRegDataKind::String:
        return QStringLiteral("text");
    case TRegDataKind::Dword:
        return QStringLiteral("a number");
    case TRegDataKind::Binary:
        break;
    }
    return QStringLiteral("%1 bytes").arg(data.Bytes.size());
}

QString TypeText(TRegValueType type) {
    switch (type) {
    case TRegValueType::String:
        return QStringLiteral("text");
    case TRegValueType::Integer:
        return QStringLiteral("a number");
    case TRegValueType::Boolean:
        return QStringLiteral("a yes/no number");
    default:
        break;
    }
    return QStringLiteral("8 bytes");
}

struct TFileContent {
    enum { Read, Missing, Unreadable, NotSettings } State = Missing;
    QString Error;
    TRegTree Tree;
    QString Generation;
};

TFileContent ReadSettingsFile(const QString& path) {
    TFileContent content;
    QFile file(path);
    if (!file.exists()) {
        return content;
    }
    // Set ahead of the attempts, so each early return below already carries the right state.
    content.State = TFileContent::Unreadable;
    if (!file.open(QIODevice::ReadOnly)) {
        content.Error = file.errorString();
        return content;
    }
    const QByteArray bytes = file.readAll();
    // readAll gives what it got before a failure, so the error has to be asked for; a cut-off file
    // would otherwise be parsed as if it were whole.
    if (file.error() != QFileDevice::NoError) {
        content.Error = file.errorString();
        return content;
    }
    std::optional<TRegTree> tree = TRegTree::Parse(bytes, &content.Error, &content.Generation);
    if (!tree) {
        content.State = TFileContent::NotSettings;
        return content;
    }
    content.Tree = std::move(*tree);
    content.State = TFileContent::Read;
    return content;
}

} // namespace

TRegistryStore::TRegistryStore(QString filePath) : filePath_(std::move(filePath)) {}

TRegistryStore::~TRegistryStore() {
    const std::lock_guard guard(mutex_);
    // Record saves at once outside a batch, so changes are left here only when a batch is still
    // open.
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
    // Written to the old file before the path changes; afterwards they would land in the new one.
    // An open batch stays open and goes on with the new file.
    if (!pending_.empty()) {
        Save();
    }
    filePath_ = filePath;
    tree_ = TRegTree();
    loaded_ = false;
    stamp_ = TFileStamp();
    generation_.clear();
    blocked_ = false;
    problems_.clear();
    reported_.clear();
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

std::optional<TRegData> TRegistryStore::ReadData(const QString& key, const QString& name) {
    const std::lock_guard guard(mutex_);
    EnsureFresh();
    const TRegData* found = tree_.FindValue(key, name);
    if (found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QVariant> TRegistryStore::ReadValue(const QString& key, const QString& name,
                                                  TRegValueType type) {
    const std::lock_guard guard(mutex_);
    EnsureFresh();
    const TRegData* found = tree_.FindValue(key, name);
    if (found == nullptr) {
        return std::nullopt;
    }
    std::optional<QVariant> value = FromData(*found, type);
    if (!value) {
        // The topic holds the key and name in lower case, so a value read again and again, in
        // whatever case, is reported once. The caller gets nullopt, just as for a missing value.
        Report(QStringLiteral("type\n") + AsciiLower(key) + u'\n' + AsciiLower(name),
               QStringLiteral("Settings file \"%1\": the value \"%2\" of \"%3\" is stored as %4 "
                              "where %5 is expected; the default is used")
                   .arg(filePath_, name, key, KindText(*found), TypeText(type)));
    }
    return value;
}

void TRegistryStore::WriteData(const QString& key, const QString& name, const TRegData& data) {
    const std::lock_guard guard(mutex_);
    // Refreshed before the change, so it is made on the file's present content. Outside a batch
    // the file is saved before this method returns.
    EnsureFresh();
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

bool TRegistryStore::DeleteValue(const QString& key, const QString& name) {
    const std::lock_guard guard(mutex_);
    EnsureFresh();
    // Nothing to delete means nothing to record, so the file is not written.
    if (!tree_.DeleteValue(key, name)) {
        return false;
    }
    // The last true marks the deletion of one value; without it Apply would delete the whole key.
    Record(TChange{true, key, name, TRegData(), true});
    return true;
}

void TRegistryStore::BeginBatch() {
    const std::lock_guard guard(mutex_);
    // Done before the depth goes up, because inside a batch EnsureFresh no longer looks at the
    // file. Reads in a batch therefore see one steady state plus the batch's own changes.
    EnsureFresh();
    ++batchDepth_;
}

void TRegistryStore::EndBatch() {
    const std::lock_guard guard(mutex_);
    // Only the outermost end saves: with two nested batches the depth goes 2, 1, 0 and the file is
    // written at 0. A call without a matching begin leaves the depth at 0.
    if (batchDepth_ > 0 && --batchDepth_ == 0 && !pending_.empty()) {
        Save();
    }
}

QStringList TRegistryStore::Problems() const {
    const std::lock_guard guard(mutex_);
    return problems_;
}

QString TRegistryStore::SaveProblem() const {
    const std::lock_guard guard(mutex_);
    return saveProblem_;
}

// The first report of a topic is kept and logged, later ones are dropped until SetFilePath clears
// the topics.
void TRegistryStore::Report(const QString& topic, const QString& text) {
    if (reported_.contains(topic)) {
        return;
    }
    reported_.insert(topic);
    problems_.append(text);
    Log(text);
}

TRegistryStore::TFileStamp TRegistryStore::Stamp() const {
    struct stat info {};
    // A failed stat gives the default stamp, the same one SetBrokenFileAside stores, so a file
    // that stays missing compares as unchanged and is not loaded at every read.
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

QString TRegistryStore::LockPath() const {
    return filePath_ + QStringLiteral(".lock");
}

void TRegistryStore::EnsureFresh() {
    if (!loaded_ || (batchDepth_ == 0 && Stamp() != stamp_)) {
        Load(false);
    }
}

// Save passes true because it already went for the lock; the other callers come without it.
void TRegistryStore::Load(bool lockHeld) {
    // The stamp is taken first: should the file change while it is read, the next check reads it
    // again.
    TFileStamp stamp = Stamp();
    TFileContent content = ReadSettingsFile(filePath_);
    std::optional<TFileLock> lock;
    // The lock lives until the method returns, so a file that is still bad at the second look is
    // also moved aside under it.
    if (content.State == TFileContent::NotSettings && !lockHeld) {
        // Another process may be replacing it right now: look again while holding the lock.
        lock.emplace(LockPath());
        stamp = Stamp();
        content = ReadSettingsFile(filePath_);
    }
    loaded_ = true;
    blocked_ = false;
    tree_ = TRegTree();
    generation_.clear();
    stamp_ = stamp;
    switch (content.State) {
    case TFileContent::Read:
        tree_ = std::move(content.Tree);
        generation_ = content.Generation;
        break;
    case TFileContent::Missing:
        break;
    case TFileContent::Unreadable:
        // Stops Save from replacing a file whose content could not be seen. The next load lifts it
        // again if the file can be read.
        blocked_ = true;
        Report(QStringLiteral("unreadable"),
               QStringLiteral("Settings file \"%1\" cannot be read (%2); the defaults are used and "
                              "no settings are saved over it")
                   .arg(filePath_, content.Error));
        break;
    case TFileContent::NotSettings:
        SetBrokenFileAside(content.Error);
        break;
    }
    // The loaded tree lacks the changes not yet saved, so they are made again in their order. If
    // another process set A and B while B is pending here, its A is kept and B gets the value from
    // here.
    for (const TChange& change : pending_) {
        Apply(change);
    }
}

// Moves the bad file to a free name so the next save can create a fresh one. If the move fails,
// saving is blocked instead, and the user's file stays as it is.
void TRegistryStore::SetBrokenFileAside(const QString& reason) {
    const QString aside = BrokenFileName(filePath_);
    if (MoveFileTo(filePath_, aside)) {
        Report(QStringLiteral("aside\n") + aside,
               QStringLiteral("Settings file \"%1\" is not a settings file (%2); kept as \"%3\", "
                              "starting with empty settings")
                   .arg(filePath_, reason, aside));
        // The path is empty now, so the stamp must say so; with the old stamp the next check would
        // load again for nothing.
        stamp_ = TFileStamp();
        return;
    }
    blocked_ = true;
    Report(QStringLiteral("unusable"),
           QStringLiteral("Settings file \"%1\" is not a settings file (%2) and cannot be kept "
                          "aside; the defaults are used and no settings are saved over it")
               .arg(filePath_, reason));
}

bool TRegistryStore::FileUnchangedSinceLoad() {
    if (Stamp() != stamp_) {
        return false;
    }
    // Missing at the load and missing now: there is no content to compare.
    if (!stamp_.Exists) {
        return true;
    }
    // Times are coarse and inode numbers are reused, so two quick saves of equal size may look
    // alike: the generation written into every save tells them apart.
    QFile file(filePath_);
    // A file that cannot be checked counts as changed, which makes Save load it again and find out
    // whether it has to be blocked.
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Only the start of the file is read, so the generation has to stand within its first 256
    // bytes.
    return TRegTree::ReadGeneration(file.read(256)) == generation_;
}

void TRegistryStore::Apply(const TChange& change) {
    // A value deletion has both flags set, so it must be tested before the plain key deletion.
    if (change.Delete && change.DeleteValue) {
        tree_.DeleteValue(change.Key, change.Name);
    } else if (change.Delete) {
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
    // If the stamp differs, the file was changed or replaced since, perhaps with a readable one,
    // so the normal path below gets to try again.
    if (blocked_ && Stamp() == stamp_) {
        // The unreadable file is still there as it was: leave it alone, without even a lock file
        // beside it.
        Log(QStringLiteral("Settings: changes not saved over \"%1\"").arg(filePath_));
        pending_.clear();
        return;
    }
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
        // Checked under the lock, since another process may have saved after EnsureFresh, above
        // all during a long batch. Without this its changes would be overwritten by the older
        // tree.
        if (!FileUnchangedSinceLoad()) {
            Load(true);
        }
        // Asked again because the load just above may have set or lifted it.
        if (blocked_) {
            Log(QStringLiteral("Settings: changes not saved over \"%1\"").arg(filePath_));
        } else {
            const QString generation = NewGeneration();
            const QString reason = ReplaceFileWhole(filePath_, tree_.Serialize(generation));
            if (reason.isEmpty()) {
                // Taken before the lock is given up, so the save of a process waiting for it is
                // not mistaken for this one. With the new stamp the next read does not load back
                // what was just written.
                stamp_ = Stamp();
                generation_ = generation;
                saveProblem_.clear();
            } else {
                // Always holds the latest failure and is cleared by the next save that works,
                // while Problems() keeps only the first one.
                saveProblem_ = QStringLiteral("Settings file \"%1\" cannot be saved (%2); the "
                                              "changes made in this run are lost")
                                   .arg(filePath_, reason);
                Report(QStringLiteral("save"), saveProblem_);
            }
        }
    }
    // Emptied on failure too, so a failed save is not repeated by itself. The changes stay
    // readable in the tree until the next load.
    pending_.clear();
}

QString DefaultRegistryFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is ignored as if the variable were unset: "conf" gives the .config folder in
    // the home directory, "/tmp/c" gives "/tmp/c/Quorell/registry.reg".
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/Quorell/registry.reg");
}

TRegistryStore& Registry() {
    // Made at the first call and destroyed as the process exits, when its destructor saves what an
    // open batch still holds.
    static TRegistryStore store(DefaultRegistryFilePath());
    return store;
}

bool RegValueExists(const QString& key, const QString& name) {
    return Registry().ValueExists(key, name);
}

bool RegDeleteKey(const QString& key) {
    return Registry().DeleteKey(key);
}

bool RegDeleteValue(const QString& key, const QString& name) {
    return Registry().DeleteValue(key, name);
}

QVariant RegReadValue(const QString& key, const QString& name, TRegValueType type) {
    // A missing value and one stored as another type both give the type's empty value. Callers
    // that must tell "not set" from 0 use the optional readers.
    return Registry().ReadValue(key, name, type).value_or(EmptyValue(type));
}

void RegWriteValue(const QString& key, const QString& name, TRegValueType type,
                   const QVariant& value) {
    Registry().WriteData(key, name, ToData(type, value));
}

QString RegReadString(const QString& key, const QString& name, const QString& defaultValue) {
    // The default stands in only for a missing or wrongly typed value; a stored empty text is
    // returned as it is.
    return RegReadOptionalString(key, name).value_or(defaultValue);
}

int RegReadInteger(const QString& key, const QString& name, int defaultValue) {
    return RegReadOptionalInteger(key, name).value_or(defaultValue);
}

bool RegReadBool(const QString& key, const QString& name, bool defaultValue) {
    const std::optional<QVariant> value = Registry().ReadValue(key, name, TRegValueType::Boolean);
    return value ? value->toBool() : defaultValue;
}

std::optional<QString> RegReadOptionalString(const QString& key, const QString& name) {
    const std::optional<QVariant> value = Registry().ReadValue(key, name, TRegValueType::String);
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

std::optional<int> RegReadOptionalInteger(const QString& key, const QString& name) {
    const std::optional<QVariant> value = Registry().ReadValue(key, name, TRegValueType::Integer);
    return value ? std::optional<int>(value->toInt()) : std::nullopt;
}

void RegWriteString(const QString& key, const QString& name, const QString& value) {
    Registry().WriteData(key, name, TRegData::FromString(value));
}

void RegWriteInteger(const QString& key, const QString& name, int value) {
    // Negative numbers keep their bits in the unsigned form, and reading turns them back.
    Registry().WriteData(key, name, TRegData::FromDword(static_cast<uint32_t>(value)));
}

void RegWriteBool(const QString& key, const QString& name, bool value) {
    Registry().WriteData(key, name, TRegData::FromDword(value ? 1 : 0));
}

// Ties a batch to a scope: ten writes inside it give one save at its end, also when an exception
// leaves the scope. The store is held by reference and must outlive the batch.
TRegistryBatch::TRegistryBatch(TRegistryStore& store) : store_(store) {
    store_.BeginBatch();
}

TRegistryBatch::~TRegistryBatch() {
    store_.EndBatch();
}
