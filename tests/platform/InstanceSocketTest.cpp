/*
 * Checks how InstancePaths picks the private folder for the socket and the lock file, and how
 * InstanceFileName makes a file name from a product name. The folder tests build real folders with
 * chosen modes and owners, call InstancePaths and compare the path, the mode or the error text. An
 * unusable runtime folder leads to a per-user folder under tmp. A product folder that already
 * exists but is not private to the user is an error, with no second choice.
 */
#include "platform/InstanceSocket.h"

#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so that a symbolic link is described itself, not its target. The mask 07777 keeps the
// sticky, setuid and setgid bits, so that 01700 does not pass for 0700.
mode_t Mode(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// The umask takes bits away from mkdir's mode, so chmod sets it exactly. With a umask of 077 a
// folder meant to be 0755 would otherwise come out as 0700 and test nothing.
void MakeFolder(const QString& path, mode_t mode) {
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

TEST(InstanceSocket, TheRuntimeFolderIsUsedWhenItIsOursAndClosed) {
    QTemporaryDir runtime;
    QTemporaryDir tmp;
    ASSERT_TRUE(runtime.isValid() && tmp.isValid());
    ASSERT_EQ(Mode(runtime.path()), 0700u);
    QString error;
    const auto paths = InstancePaths(QStringLiteral("Quorell"), runtime.path(), tmp.path(), error);
    ASSERT_TRUE(paths) << error.toStdString();
    EXPECT_EQ(paths->Folder, runtime.path() + "/Quorell");
    EXPECT_EQ(paths->Socket, runtime.path() + "/Quorell/Quorell.socket");
    EXPECT_EQ(paths->Lock, runtime.path() + "/Quorell/Quorell.lock");
    EXPECT_EQ(Mode(paths->Folder), 0700u);
}

TEST(InstanceSocket, WithoutAUsableRuntimeFolderAFolderOfOurOwnInTmpIsUsed) {
    QTemporaryDir tmp;
    QTemporaryDir open;
    ASSERT_TRUE(tmp.isValid() && open.isValid());
    // Mode 0755 lets other users into the folder, which is enough to make it unusable as a runtime
    // folder.
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    const QString ours = tmp.path() + QStringLiteral("/Quorell-%1").arg(::getuid());
    // The four unusable values are none, a relative path, a folder open to others and a missing
    // one. The first round creates the folder in tmp and the later ones find it there, so using an
    // existing folder is covered too.
    for (const QString& runtime :
         {QString(), QStringLiteral("relative/run"), open.path(), tmp.path() + "/missing"}) {
        SCOPED_TRACE(runtime.toStdString());
        QString error;
        const auto paths = InstancePaths(QStringLiteral("Quorell"), runtime, tmp.path(), error);
        ASSERT_TRUE(paths) << error.toStdString();
        EXPECT_EQ(paths->Folder, ours);
        EXPECT_EQ(Mode(ours), 0700u);
    }
    // The rejected runtime folder was left untouched, without even a folder started in it.
    EXPECT_FALSE(QFileInfo::exists(open.path() + "/Quorell"));
}

TEST(InstanceSocket, AFolderThatIsNotSafelyOursIsNotUsed) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const QString& elsewhere)> make;
        bool needsRoot;
    };
    const QList<Case> cases = {
        {"symbolic link to a folder of ours",
         [](const QString& folder, const QString& elsewhere) {
             // The target alone would be acceptable, so the link is the only reason for a refusal.
             MakeFolder(elsewhere, 0700);
             ASSERT_TRUE(QFile::link(elsewhere, folder));
         },
         false},
        {"mode 755", [](const QString& folder, const QString&) { MakeFolder(folder, 0755); },
         false},
        {"mode 1700", [](const QString& folder, const QString&) { MakeFolder(folder, 01700); },
         false},
        {"a file",
         [](const QString& folder, const QString&) {
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         false},
        {"another user's folder",
         [](const QString& folder, const QString&) {
             // The mode is right, which leaves the owner as the only difference.
             MakeFolder(folder, 0700);
             ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out just this case; GTEST_SKIP would end the whole test.
        if (c.needsRoot && ::getuid() != 0) {
            continue;
        }
        // Both places: the runtime folder's Quorell and the fallback under tmp.
        for (const bool inRuntime : {true, false}) {
            // A new root for each round, as the folder made by one case would be in the way of the
            // next.
            QTemporaryDir root;
            ASSERT_TRUE(root.isValid());
            const QString folder =
                inRuntime ? root.path() + "/Quorell"
                          : root.path() + QStringLiteral("/Quorell-%1").arg(::getuid());
            c.make(folder, root.path() + "/elsewhere");
            const QFileInfo before(folder);
            QString error;
            // Without a runtime folder the fallback under tmp is examined. In the other round root
            // serves as both, so the fallback would be available and still must not be taken.
            const auto paths = InstancePaths(
                QStringLiteral("Quorell"), inRuntime ? root.path() : QString(), root.path(), error);
            EXPECT_FALSE(paths);
            EXPECT_TRUE(error.contains(folder)) << error.toStdString();
            // Left as it was: no mode changed, nothing created through the link.
            EXPECT_EQ(QFileInfo(folder).permissions(), before.permissions());
            EXPECT_FALSE(QFileInfo::exists(root.path() + "/elsewhere/Quorell.socket"));
        }
    }
}

TEST(InstanceSocket, ProductNamesBecomeSafeFileNames) {
    // Characters are replaced, not bytes: ö takes two bytes in UTF-8 but becomes one underscore.
    // Dots are kept, so ../x/y gives .._x_y, but .. alone would name the parent folder and gives
    // Quorell.
    const QList<std::pair<QString, QString>> cases = {
        {"Quorell", "Quorell"}, {"Quorell Video Converter 2.0", "Quorell_Video_Converter_2.0"},
        {"../x/y", ".._x_y"},   {QString::fromUtf8("Qu\xC3\xB6rell"), "Qu_rell"},
        {"", "Quorell"},        {"..", "Quorell"},
    };
    for (const auto& [product, name] : cases) {
        EXPECT_EQ(InstanceFileName(product), name) << product.toStdString();
    }
}
