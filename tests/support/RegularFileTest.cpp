/*
 * These tests make real files, links, pipes and sockets in a temporary folder and check which of
 * them can be read and what reason is given for the rest. Most go through ReadRegularFile and
 * compare its error with what the two functions that only report a problem say about the same
 * path. The last test checks that XML parsing applies the same refusals and a size limit.
 */
#include "support/RegularFile.h"
#include "support/Error.h"
#include "support/Xml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return Path(name);
    }

    // The reason ReadRegularFile gives, or "read" when it reads the file.
    static QString Outcome(const QString& path, qint64 limit) {
        // Only TError becomes text; an exception of another type leaves the helper and fails the
        // test.
        try {
            ReadRegularFile(path, limit);
            return QStringLiteral("read");
        } catch (const TError& error) {
            return error.Message();
        }
    }

    QTemporaryDir dir_;
};

TEST_F(RegularFile, ReadsRegularFilesAndLinksToThemUpToTheLimit) {
    const QString ten = Write("ten", "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10, and below, an empty file passes
    // with a limit of 0.
    EXPECT_EQ(ReadRegularFile(ten, 10), "0123456789");
    ASSERT_TRUE(QFile::link(ten, Path("link")));
    EXPECT_EQ(ReadRegularFile(Path("link"), 100), "0123456789");
    EXPECT_EQ(ReadRegularFile(Write("empty", ""), 0), "");
    EXPECT_TRUE(RegularFileProblem(ten).isEmpty());
    EXPECT_TRUE(SpecialFileProblem(ten).isEmpty());
    // A missing file isn't a special file, so this function reports nothing, although reading the
    // same path fails.
    EXPECT_TRUE(SpecialFileProblem(Path("missing")).isEmpty());
}

TEST_F(RegularFile, EverythingElseIsRefusedWithTheReasonAndNeverBlocks) {
    // No writer ever opens this pipe. A plain blocking open for reading would wait forever, so a
    // regression here shows up as a hanging test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
    // The device is reached through a link, so the check has to look at the link's target; reading
    // it would never come to an end.
    ASSERT_TRUE(QFile::link("/dev/zero", Path("zero")));
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("dangling")));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(Path("socket"));
    // The strict comparison leaves room for the terminating zero, which the zeroed structure
    // already supplies. A very long temporary path stops the test here.
    ASSERT_LT(socketPath.size(), qsizetype(sizeof(address.sun_path)));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Closes the descriptor however the rest of the test ends.
    const struct CloseSocket {
        int fd;
        ~CloseSocket() { ::close(fd); }
    } closeSocket{sock};
    // Eleven bytes, one more than the limit of 10 used below.
    Write("eleven", "0123456789A");

    const std::pair<const char*, const char*> cases[] = {
        {"pipe", "it is a named pipe, not a regular file"},
        {"zero", "it is a device, not a regular file"},
        {"folder", "it is a folder, not a regular file"},
        {"socket", "Cannot open file"}, // a socket cannot even be opened
        {"missing", "Cannot open file"},
        {"dangling", "Cannot open file"},
        {"eleven", "it is larger than"},
    };
    for (const auto& [name, reason] : cases) {
        const QString outcome = Outcome(Path(name), 10);
        EXPECT_TRUE(outcome.contains(Path(name)) && outcome.contains(reason))
            << name << ": " << outcome.toStdString();
        // RegularFileProblem takes no limit, so a file that is merely too large is left out. For
        // the other cases its text must equal the reading error exactly.
        if (QString(name) != "eleven") {
            EXPECT_EQ(RegularFileProblem(Path(name)), outcome) << name;
        }
    }
    for (const char* special : {"pipe", "zero", "folder"}) {
        EXPECT_EQ(SpecialFileProblem(Path(special)), Outcome(Path(special), 10)) << special;
    }
    // An empty path must give a reason too.
    EXPECT_FALSE(RegularFileProblem({}).isEmpty());
}

TEST_F(RegularFile, XmlFilesAreReadTheSameWay) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.xml")).constData(), 0600), 0);
    try {
        TXmlDocument::ParseFile(Path("pipe.xml"));
        ADD_FAILURE() << "a pipe was read";
    } catch (const EXmlError& error) {
        // The reason has to survive the change of exception type from TError to EXmlError.
        EXPECT_TRUE(error.Message().contains("named pipe")) << error.Message().toStdString();
    }
    const QString doc = Write("doc.xml", "<Root><Child/></Root>");
    EXPECT_NE(TXmlDocument::ParseFile(doc).Root(), nullptr);
    // The document is 21 bytes long, so a limit of 10 refuses it although it is well-formed.
    EXPECT_THROW(TXmlDocument::ParseFile(doc, 10), EXmlError);
}

} // namespace
