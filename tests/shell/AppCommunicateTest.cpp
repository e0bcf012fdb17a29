/*
 * Sets one running instance against later starts of the program and checks what passes between
 * them: the first start stays, later ones hand it their switches over a socket, learn the answer
 * to each command and end. The test process plays the running instance itself or leaves that role
 * to a child as well; children show their result by exit code, standard error and standard output.
 * Both sides meet through XDG_RUNTIME_DIR, which children inherit. An instance inside the test
 * process answers only while the event loop turns.
 */
#include "shell/AppCommunicate.h"

#include "EventLoopWait.h"
#include "LogCapture.h"
#include "ScopedEnv.h"
#include "TestMedia.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Probe() {
    return QStringLiteral(QUORELL_TEST_BIN_DIR "/quorell_instance_probe");
}

// Each test has a runtime folder of its own, for itself and the processes it starts.
class AppCommunicateTest : public ::testing::Test {
protected:
    AppCommunicateTest() : env_("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path())) {}

    // The caller owns the process, and a QProcess destroyed while its child still runs kills it.
    // The folder matters because a relative -url: is joined to the child's working folder.
    std::unique_ptr<QProcess> StartProbe(const QStringList& arguments,
                                         const QString& folder = QString()) {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(folder.isEmpty() ? runtime_.path() : folder);
        process->start(Probe(), arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Turns the event loop while waiting, since the instance in this process has to answer before
    // the child can end; QProcess::waitForFinished would hold both up.
    static bool Finished(QProcess& process) {
        return WaitUntil([&process] { return process.state() == QProcess::NotRunning; });
    }

    // Must stay above env_: members are built in this order, and env_ reads the path.
    QTemporaryDir runtime_;
    ScopedEnv env_;
};

struct Received {
    TRemoteCommand Command;
    qint64 Pid;
};

} // namespace

TEST_F(AppCommunicateTest, ASecondStartHandsOverItsCommandsInOrderAndEnds) {
    TAppCommunicate running(QStringLiteral("Quorell"));
    ASSERT_EQ(running.Start({}), TAppCommunicate::TStart::Primary)
        << running.ErrorText().toStdString();
    EXPECT_EQ(running.SocketPath(), runtime_.path() + "/Quorell/Quorell.socket");

    QTemporaryDir work;
    // The child sees its working folder with symbolic links resolved, so the expected path needs
    // the same form.
    const QString folder = QDir(work.path()).canonicalPath();
    const auto second = StartProbe({"-activate", "-url:clip.avi", "-start"}, folder);
    const qint64 secondPid = second->processId();
    // No handler yet (the window is not ready): the sender waits for its answer.
    {
        const LogCapture log;
        // The line proves that a command has arrived; without it, the child found running below
        // might just not have sent anything yet.
        ASSERT_TRUE(WaitUntil([&log] {
            return !log.Texts().filter(QStringLiteral("waits until the window is ready")).isEmpty();
        }));
    }
    ASSERT_TRUE(SettleEvents());
    EXPECT_EQ(second->state(), QProcess::Running);

    QList<Received> received;
    running.SetHandler([&received](const TRemoteCommand& command, qint64 pid) {
        received.append({command, pid});
        return TRemoteReply::Handled;
    });
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    const QList<TRemoteCommand> expected = {{DW_QUORELL_ACTIVATE, " "},
                                            {DW_QUORELL_ADD_VIDEO, folder + "/clip.avi"},
                                            {DW_QUORELL_START_CONVERT, " "}};
    ASSERT_EQ(received.size(), expected.size());
    for (qsizetype i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].Command, expected[i]) << i;
        EXPECT_EQ(received[i].Pid, secondPid);
    }

    // A start without switches sends nothing and ends all the same.
    const auto third = StartProbe({});
    ASSERT_TRUE(Finished(*third));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(received.size(), expected.size());
}

TEST_F(AppCommunicateTest, RefusedCommandsAreNamedAndTheRestIsStillSent) {
    TAppCommunicate running(QStringLiteral("Quorell"));
    ASSERT_EQ(running.Start({}), TAppCommunicate::TStart::Primary);
    QList<quint32> ids;
    running.SetHandler([&ids](const TRemoteCommand& command, qint64) {
        ids.append(command.Id);
        return command.Id == DW_QUORELL_ADD_VIDEO ? TRemoteReply::Handled : TRemoteReply::Refused;
    });
    const auto second = StartProbe({"-xml:/bad.xml", "-url:/a.avi", "-start", "-url:/b.avi"});
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(second->exitCode(), 1);
    // Four commands arrive although the first was refused; the two refusals give exit code 1 and a
    // line each.
    EXPECT_EQ(ids, (QList<quint32>{DW_TIDEGRAB_ADD_XML, DW_QUORELL_ADD_VIDEO,
                                   DW_QUORELL_START_CONVERT, DW_QUORELL_ADD_VIDEO}));
    const QString error = QString::fromLocal8Bit(second->readAllStandardError());
    EXPECT_EQ(error, "The running instance refused -xml:/bad.xml\n"
                     "The running instance refused -start\n");

    // Every switch handled: no complaint.
    const auto third = StartProbe({"-url:/c.avi"});
    ASSERT_TRUE(Finished(*third));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(third->readAllStandardError().isEmpty());
}

TEST_F(AppCommunicateTest, StartsAtTheSameMomentGiveOneRunningInstance) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The starts wait at a gate that opens once they all run.
        const QString gate = runtime_.filePath(QStringLiteral("gate%1").arg(round));
        // Children take the variable from the environment they are started with. A new name each
        // round keeps the last round's gate file from letting them through early.
        const ScopedEnv gated("QUORELL_PROBE_GATE", QFile::encodeName(gate));
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 4; ++i) {
            starts.push_back(StartProbe({"-activate"}));
        }
        QFile(gate).open(QIODevice::WriteOnly);
        // Three hand their command over and end; one runs and receives the three.
        ASSERT_TRUE(WaitUntil([&starts] {
            int ended = 0;
            for (const auto& start : starts) {
                ended += start->state() == QProcess::NotRunning ? 1 : 0;
            }
            return ended == 3;
        }));
        QProcess* running = nullptr;
        for (const auto& start : starts) {
            if (start->state() == QProcess::NotRunning) {
                EXPECT_EQ(start->exitCode(), 0) << start->readAllStandardError().toStdString();
            } else {
                running = start.get();
            }
        }
        ASSERT_TRUE(running);
        QByteArray output;
        // Output may come in pieces, so it is gathered until the primary line and one line per
        // handed-over command are there: 1 + 3 = 4 line ends.
        EXPECT_TRUE(WaitUntil([&] {
            output += running->readAllStandardOutput();
            return output.count('\n') == 4;
        })) << output.toStdString();
        EXPECT_EQ(output, "primary\n1  \n1  \n1  \n");
        // The remaining instance would run on; it must be gone before the next round, or all four
        // new starts would hand over to it.
        running->kill();
        ASSERT_TRUE(Finished(*running));
    }
}
