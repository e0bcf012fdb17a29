// The window killed outright (SIGKILL) while the second of four jobs converts, then started again:
// its job list comes back from the journal, the converted job is not converted again, the
// interrupted one is Ready with its unfinished output gone, a file given at the new start comes
// after the restored jobs, and a start converts the rest.
#include "EventLoopWait.h"
#include "ProgramFixture.h"
#include "TestMedia.h"
#include "catalogue/ProductInfo.h"
#include "engine/VideoConverter.h"
#include "joblist/BatchXml.h"
#include "settings/RegistryKeys.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <csignal>

namespace {

class JournalTest : public ProgramFixture {
protected:
    JournalTest() : ProgramFixture({QStringLiteral("quorell")}) {}

    void SetUp() override {
        ProgramFixture::SetUp();
        ASSERT_TRUE(app_->UseRealEncoder());
        // The second clip is long and large, so that its conversion still runs when the journal
        // has caught up with it, however loaded the machine; the others are short.
        for (const char* name : {"a", "c", "d", "e"}) {
            ASSERT_TRUE(testmedia::MakeClip(Clip(name), 1.0));
        }
        ASSERT_TRUE(testmedia::MakeClip(Clip("b"), 60.0, true, true, "640x480"));
        // One job at a time, into the test's output folder.
        const TOEMInfo product = ReadProductInfo(QStringLiteral(QUORELL_APP_DIR "/reg.enc"));
        const QByteArray key =
            ComposeRegistryKeys(product.Company, product.Product).RegBaseKey.toUtf8();
        ASSERT_TRUE(fault::WriteFileFor(Config() + "/registry.reg",
                                        "Quorell Registry 1\n[" + key +
                                            "]\n\"ConverterThreads\"=dword:00000001\n"
                                            "\"OutputFolder\"=\"" +
                                            Out().toUtf8() + "\"\n",
                                        0644));
    }

    void TearDown() override {
        for (auto* window : {&first_, &second_}) {
            if (*window) {
                (*window)->Signal(SIGKILL);
                (*window)->Wait(20000);
            }
        }
    }

    QString Clip(const char* name) const { return Root(QStringLiteral("%1.avi").arg(name)); }
    QString Journal() const { return Data() + "/Queue.xml"; }

    std::unique_ptr<fault::TChild> Window(const QStringList& args) const {
        return std::make_unique<fault::TChild>(QStringList{Program("quorell")} + args,
                                               Environment(), Root("logs"));
    }

    // Each row of the journal as its attributes; empty while it cannot be read.
    std::vector<QHash<QString, QString>> Rows() const {
        std::vector<std::unique_ptr<TTreeViewRecord>> records;
        TBatchXmlExtras extras;
        QFile file(Journal());
        if (!file.open(QIODevice::ReadOnly) ||
            !ParseBatchXML(QString::fromUtf8(file.readAll()), records, nullptr, &extras)) {
            return {};
        }
        return extras.RowAttributes;
    }

    // The states of the journal's rows, in order ("Done Converting Queued Queued").
    QString States() const {
        QStringList states;
        for (const auto& row : Rows()) {
            states << row.value("State");
        }
        return states.join(' ');
    }

    // The converted outputs in the output folder, by name.
    QStringList Outputs() const {
        QStringList names = QDir(Out()).entryList(QDir::Files, QDir::Name);
        names.removeIf([](const QString& name) { return IsUnfinishedOutputName(name); });
        return names;
    }

    std::unique_ptr<fault::TChild> first_;
    std::unique_ptr<fault::TChild> second_;
};

} // namespace

TEST_F(JournalTest, KilledDuringTheSecondJobComesBackAndFinishes) {
    first_ = Window({"-url:" + Clip("a"), "-url:" + Clip("b"), "-url:" + Clip("c"),
                     "-url:" + Clip("d"), "-start"});
    // The journal knows the first job converted and the unfinished output the second writes.
    QString unfinished;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto rows = Rows();
            if (rows.size() != 4 || States() != "Done Converting Queued Queued") {
                return false;
            }
            unfinished = rows[1].value("Unfinished");
            return !unfinished.isEmpty() && QFileInfo::exists(unfinished);
        },
        120000))
        << States().toStdString() << "\n"
        << first_->OutputSoFar().toStdString();
    const auto converted = Rows()[0].value("OutputFile");
    ASSERT_TRUE(QFileInfo::exists(converted));
    first_->Signal(SIGKILL);
    EXPECT_EQ(first_->Wait(20000).exitCode, 128 + SIGKILL);
    first_.reset();
    EXPECT_TRUE(WaitUntil([&] { return fault::ProcessesOf(app_->Encoder()).isEmpty(); }, 10000));
    ASSERT_TRUE(QFileInfo::exists(unfinished)) << "the second job ended before the kill";
    const QDateTime convertedAt = QFileInfo(converted).lastModified();
    const QByteArray convertedBytes = fault::ReadAll(converted);
    ASSERT_EQ(Outputs(), QStringList{QFileInfo(converted).fileName()});

    // Started again with one more file: the list comes back as it was, the interrupted job Ready
    // and its unfinished output removed, and the new file after it.
    first_ = Window({"-url:" + Clip("e")});
    ASSERT_TRUE(WaitUntil([&] { return States() == "Done Ready Ready Ready Ready"; }, 60000))
        << States().toStdString() << "\n"
        << first_->OutputSoFar().toStdString();
    EXPECT_FALSE(QFileInfo::exists(unfinished));
    EXPECT_TRUE(Rows()[1].value("Unfinished").isEmpty());
    EXPECT_EQ(Rows()[0].value("OutputFile"), converted);
    EXPECT_EQ(Rows()[4].value("Filename"), Clip("e"));
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files), QStringList{QFileInfo(converted).fileName()});

    // A start from another process converts the other four, and only them.
    second_ = Window({"-start"});
    EXPECT_EQ(second_->Wait(60000).exitCode, 0) << second_->OutputSoFar().toStdString();
    second_.reset();
    ASSERT_TRUE(WaitUntil([&] { return States() == "Done Done Done Done Done"; }, 300000))
        << States().toStdString() << "\n"
        << first_->OutputSoFar().toStdString();
    const QStringList outputs = Outputs();
    ASSERT_EQ(outputs.size(), 5) << outputs.join(' ').toStdString();
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files).size(), 5);
    for (const char* name : {"a.", "b.", "c.", "d.", "e."}) {
        EXPECT_TRUE(std::any_of(outputs.begin(), outputs.end(), [&](const QString& file) {
            return file.startsWith(name);
        })) << name;
    }
    EXPECT_EQ(QFileInfo(converted).lastModified(), convertedAt);
    EXPECT_EQ(fault::ReadAll(converted), convertedBytes);

    // A stop request ends the window cleanly, the journal written a last time.
    first_->Signal(SIGTERM);
    EXPECT_EQ(first_->Wait(30000).exitCode, 0);
    first_.reset();
    EXPECT_EQ(States(), "Done Done Done Done Done");
}

TEST_F(JournalTest, BrokenJournalIsSetAsideAndTheListStartsEmpty) {
    const QByteArray broken = "<Data><Row Filename=\"";
    ASSERT_TRUE(fault::WriteFileFor(Journal(), broken, 0644));
    first_ = Window({"-url:" + Clip("a")});
    // The added file is kept in a new journal; the broken one is still there under a new name.
    ASSERT_TRUE(WaitUntil([&] { return States() == "Ready"; }, 60000))
        << first_->OutputSoFar().toStdString();
    const QStringList setAside =
        QDir(Data()).entryList({"Queue.xml.broken-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(setAside.size(), 1);
    EXPECT_EQ(fault::ReadAll(Data() + "/" + setAside[0]), broken);
}
