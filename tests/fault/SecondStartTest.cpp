// A later start of the window while the running one does not answer (stopped with SIGSTOP): the
// later start gives up after its time-out and says so, and ends on the first stop request.
#include "EventLoopWait.h"
#include "ProgramFixture.h"

#include <QFile>
#include <csignal>

namespace {

class SecondStartTest : public ProgramFixture {
protected:
    SecondStartTest() : ProgramFixture({QStringLiteral("quorell")}) {}

    void SetUp() override {
        ProgramFixture::SetUp();
        window_ = std::make_unique<fault::TChild>(QStringList{Program("quorell")}, Environment(),
                                                  Root("logs"));
        // Stopped only once its socket listens: stopped between making the socket file and
        // listening, the window would be one that never accepted, not one that does not answer.
        ASSERT_TRUE(WaitUntil([&] { return Listens(Home("run/Quorell/Quorell.socket")); }))
            << window_->OutputSoFar().toStdString();
        window_->Signal(SIGSTOP);
    }
    void TearDown() override {
        if (window_) {
            window_->Signal(SIGCONT);
            window_->Signal(SIGKILL);
            window_->Wait(20000);
        }
    }

    // True when a socket of that path listens (the kernel's list of local sockets flags it).
    static bool Listens(const QString& path) {
        QFile sockets(QStringLiteral("/proc/net/unix"));
        if (!sockets.open(QIODevice::ReadOnly)) {
            return false;
        }
        constexpr int kFlagsField = 3;
        const QByteArray listening = "00010000"; // accepts connections
        for (const QByteArray& line : sockets.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > kFlagsField + 4 && fields.last() == path.toLocal8Bit() &&
                fields[kFlagsField] == listening) {
                return true;
            }
        }
        return false;
    }

    // True once the main thread of the process waits in poll (for the running window's answer).
    static bool WaitsInPoll(pid_t pid) {
        QFile wchan(QStringLiteral("/proc/%1/task/%1/wchan").arg(pid));
        return wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("poll");
    }

    std::unique_ptr<fault::TChild> window_;
};

} // namespace

TEST_F(SecondStartTest, GivesUpAfterItsTimeOutAndSaysSo) {
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("QUORELL_ANSWER_TIMEOUT_MS"), QStringLiteral("500"));
    const fault::TRunResult run =
        fault::Run(QStringList{Program("quorell"), "-activate"}, env, Root("logs"), 30000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("did not answer")) << run.err.toStdString();
}

TEST_F(SecondStartTest, EndsOnTheFirstStopRequest) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The default time-out: only the signal can end it before 10 s.
        fault::TChild second(QStringList{Program("quorell"), "-activate"}, Environment(),
                             Root("logs"));
        WaitUntil([&] { return WaitsInPoll(second.Pid()); }, 5000);
        second.Signal(signal);
        const fault::TRunResult run = second.Wait(8000);
        EXPECT_FALSE(run.timedOut) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err.toStdString();
    }
}
