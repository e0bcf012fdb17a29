// Files saved whole or not at all: a full disk, a missing folder or a refused rename leave the old
// file as it was, no temporary file behind, and a reason that names the system's error.
#include "support/WholeFile.h"
#include "support/Xml.h"

#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

TEST(WholeFile, ReplacesTheFileKeepingItsModeAndItsLink) {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.reg");
    ASSERT_TRUE(WriteAll(target, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.reg")));

    EXPECT_EQ(ReplaceFileWhole(dir.filePath("link.reg"), "new contents"), QString());
    EXPECT_EQ(ReadAll(target), "new contents");
    EXPECT_TRUE(QFileInfo(dir.filePath("link.reg")).isSymLink());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(dir.path()), (QStringList{"link.reg", "target.reg"}));

    // A new file, in a folder that is missing.
    EXPECT_EQ(ReplaceFileWhole(dir.filePath("fresh.xml"), ""), QString());
    EXPECT_TRUE(QFileInfo(dir.filePath("fresh.xml")).isFile());
    EXPECT_EQ(ReplaceFileWhole(dir.filePath("missing/fresh.xml"), "x"), SystemErrorText(ENOENT));
}

TEST(WholeFile, AFullDiskKeepsTheOldFileAndSaysWhy) {
    SmallFileSystem disk;
    if (!disk.Mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const QString target = disk.Path("CustomFormats.xml");
    ASSERT_TRUE(WriteAll(target, "<old/>"));
    ASSERT_TRUE(disk.FillLeaving(8192));

    // More than is free, by the checked writer and by the XML save built on it.
    EXPECT_EQ(ReplaceFileWhole(target, QByteArray(64 * 1024, 'n')), SystemErrorText(ENOSPC));
    EXPECT_EQ(ReadAll(target), "<old/>");
    EXPECT_EQ(Entries(disk.Path()), (QStringList{".filler", "CustomFormats.xml"}));

    TXmlDocument document = TXmlDocument::Create(QStringLiteral("CustomFormats"));
    xmlNewTextChild(document.Root(), nullptr, reinterpret_cast<const xmlChar*>("Note"),
                    reinterpret_cast<const xmlChar*>(QByteArray(64 * 1024, 'n').constData()));
    try {
        document.SaveToFile(target);
        ADD_FAILURE() << "saved on a full disk";
    } catch (const EXmlError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(target)) << message.toStdString();
        EXPECT_TRUE(message.contains(SystemErrorText(ENOSPC))) << message.toStdString();
    }
    EXPECT_EQ(ReadAll(target), "<old/>");
    EXPECT_EQ(Entries(disk.Path()), (QStringList{".filler", "CustomFormats.xml"}));

    // What fits is written.
    EXPECT_EQ(ReplaceFileWhole(target, "<new/>"), QString());
    EXPECT_EQ(ReadAll(target), "<new/>");
}
