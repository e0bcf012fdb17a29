/*
 * Exercises the hand-over between program instances over Unix stream sockets at three levels: the
 * server against raw bytes, the client against a hand-made receiver, and whole TSingleInstance
 * starts against each other. A sender writes framed commands, the handler set on the server
 * records them and returns a code, and the sender reads that code back as its answer. Without a
 * handler the commands stay waiting, and so does the sender. The server belongs to the test's own
 * thread, so a peer that blocks on its answers runs through RunOnWorker, in a std::thread or in a
 * forked child.
 */
#include "platform/InstanceServer.h"
#include "platform/InstanceClient.h"
#include "platform/RemoteFrame.h"
#include "platform/SingleInstance.h"

#include "EventLoopWait.h"
#include "TestMedia.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A plain blocking connection, for speaking the protocol byte by byte.
class RawConnection {
public:
    // Connects at once and keeps the outcome for Connected() rather than failing, because a
    // constructor cannot use the fatal gtest assertions.
    explicit RawConnection(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // The zeroed address supplies the NUL after the path. The encoded path has to be shorter
        // than sun_path, which holds 108 bytes on Linux.
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    // The destructor closes the descriptor, so a copy would close the same number twice.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }
    // Bytes written that the other end has not read yet.
    int Unread() const {
        // A failed query gives -1, which a caller waiting for 0 cannot mistake for an emptied
        // queue.
        int bytes = -1;
        return ::ioctl(fd_, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
    }
    // True only when the kernel took all bytes in one call; a short send counts as failure and is
    // not continued. MSG_NOSIGNAL turns writing to a closed peer into an error return, where
    // SIGPIPE would end the whole test program.
    bool Write(const QByteArray& bytes) {
        return ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               ssize_t(bytes.size());
    }
    // The next answer code; nothing when the connection ends first.
    std::optional<quint32> Reply() {
        char bytes[4];
        qsizetype got = 0;
        // A stream socket may hand over the answer in pieces. If one byte comes first, the next
        // pass asks for the remaining three and stores them behind it. Both an orderly end (0) and
        // an error (-1) give no answer, even after a partial one.
        while (got < 4) {
            const ssize_t n = ::recv(fd_, bytes + got, size_t(4 - got), 0);
            if (n <= 0) {
                return std::nullopt;
            }
            got += n;
        }
        return DecodeRemoteReply(QByteArrayView(bytes, 4));
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The text must be one that EncodeRemoteFrame accepts, since its optional result is dereferenced
// directly.
QByteArray Frame(quint32 id, const QString& text) {
    return *EncodeRemoteFrame(id, text);
}

// A socket file nobody listens on, as a crashed instance leaves it.
void LeaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Binding creates the socket file, and closing the descriptor does not remove it. As listen
    // was not called, a later connect finds the file but is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

// The same folder serves as runtime folder and as tmp, so the paths lie inside the test's folder
// whichever is chosen. A failure is recorded with EXPECT, because ASSERT cannot be used in a
// function that returns a value.
TInstancePaths PathsIn(const QTemporaryDir& dir) {
    QString error;
    auto paths = InstancePaths(QStringLiteral("Quorell"), dir.path(), dir.path(), error);
    EXPECT_TRUE(paths) << error.toStdString();
    return paths.value_or(TInstancePaths{});
}

} // namespace

TEST(InstanceServer, FramesOfOneConnectionWaitForTheHandlerAndAreAnsweredInOrder) {
    QTemporaryDir dir;
    const TInstancePaths paths = PathsIn(dir);
    TInstanceServer server;
    QString error;
    ASSERT_TRUE(server.Listen(paths.Socket, error)) << error.toStdString();

    // Four frames in one write: a good one, a malformed one, one the handler does not know, a
    // good one. The handler is set only once they are all in.
    RawConnection connection(paths.Socket);
    ASSERT_TRUE(connection.Connected());
    // The malformed frame has id 2 and announces 3 bytes, which cannot be UTF-16 text as that
    // needs an even count. Its length is given as 11 (4 + 4 + 3) because the literal contains
    // NULs.
    ASSERT_TRUE(connection.Write(Frame(1, " ") + QByteArray("\x02\0\0\0\x03\0\0\0abc", 11) +
                                 Frame(99, "?") + Frame(2, "/v/Clip.AVI")));
    QList<TReceivedCommand> received;
    // Zero unread bytes means the server has taken all four frames off the socket, so the handler
    // set next finds them already waiting.
    ASSERT_TRUE(WaitUntil([&connection] { return connection.Unread() == 0; }, 10000));
    server.SetHandler([&received](const TReceivedCommand& command) {
        received.append(command);
        return command.Id == 99 ? kRemoteUnknownId : kRemoteHandled;
    });
    std::vector<std::optional<quint32>> replies;
    // Reply() blocks, while the server has to answer from the test's thread, so the reading is
    // done on a worker.
    RunOnWorker([&] {
        for (int i = 0; i < 4; ++i) {
            replies.push_back(connection.Reply());
        }
    });
    const std::vector<std::optional<quint32>> expected = {kRemoteHandled, kRemoteRefused,
                                                          kRemoteUnknownId, kRemoteHandled};
    EXPECT_EQ(replies, expected);
    // The malformed frame is answered by the server itself and does not reach the handler, which
    // sees the ids 1, 99 and 2.
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0].Id, 1u);
    EXPECT_EQ(received[1].Id, 99u);
    EXPECT_EQ(received[2].Text, QStringLiteral("/v/Clip.AVI"));
    // Both ends of the connection are in this process, so the peer's pid is our own.
    EXPECT_EQ(received[2].PeerPid, qint64(::getpid()));
}

TEST(InstanceServer, AFrameOverTheLimitIsRefusedAndTheConnectionClosed) {
    QTemporaryDir dir;
    const TInstancePaths paths = PathsIn(dir);
    TInstanceServer server;
    QString error;
    ASSERT_TRUE(server.Listen(paths.Socket, error));
    int calls = 0;
    server.SetHandler([&calls](const TReceivedCommand&) {
        ++calls;
        return kRemoteHandled;
    });
    RawConnection connection(paths.Socket);
    // The first eight bytes are a header only: id 2 and, read as little-endian, 1 + 65536 = 65537
    // announced bytes. The good frame behind it would lie inside that payload, so the server has
    // no point at which to pick up the stream again.
    ASSERT_TRUE(connection.Write(QByteArray("\x02\0\0\0\x01\0\x01\0", 8) + Frame(1, " ")));
    std::optional<quint32> first;
    std::optional<quint32> second;
    RunOnWorker([&] {
        first = connection.Reply();
        second = connection.Reply();
    });
    EXPECT_EQ(first, kRemoteRefused);
    // Empty because the connection ended: the good frame got neither an answer nor a call of the
    // handler.
    EXPECT_FALSE(second);
    EXPECT_EQ(calls, 0);
}

TEST(InstanceServer, APeerOfAnotherUserIsCutOff) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to run a peer as another user";
    }
    // A folder the other user may enter, unlike the instance folder, so the check under test is
    // the receiver's own.
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString path = dir.path() + "/open.socket";
    TInstanceServer server;
    QString error;
    ASSERT_TRUE(server.Listen(path, error));
    // Connecting to a Unix socket needs write permission on its file. Without this the child would
    // fail to connect and exit with 4, and the server's own check would not be reached. Listen
    // creates the file, so this has to follow it.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    int calls = 0;
    server.SetHandler([&calls](const TReceivedCommand&) {
        ++calls;
        return kRemoteHandled;
    });

    const QByteArray frame = Frame(3, " ");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, since returning would run the destructors of the copied
    // objects and go on with the test program a second time. It drops its groups before the user
    // id, because after setuid it lacks the right to change them. Exit code 0 means cut off
    // without an answer, 1 an answer, 3 that the user could not be changed and 4 that the
    // connection failed.
    if (child == 0) {
        // As "nobody": connect, send, expect the connection to end without an answer.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        RawConnection connection(path);
        if (!connection.Connected()) {
            ::_exit(4);
        }
        connection.Write(frame);
        ::_exit(connection.Reply() ? 1 : 0);
    }
    int status = -1;
    // Polled with WNOHANG because the server lives in this thread: a blocking waitpid would keep
    // it from cutting off the child, which is waiting for exactly that.
    ASSERT_TRUE(WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(calls, 0);
}

TEST(InstanceClient, AReceiverThatClosesBeforeAnsweringIsAnErrorNotAWait) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/closing.socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Listening before the thread starts lets the client connect at once; the connection waits in
    // the backlog until accept takes it.
    ASSERT_EQ(::listen(listener, 1), 0);
    // A receiver that reads the frame and ends without answering.
    std::thread receiver([listener] {
        const int connection = ::accept(listener, nullptr, nullptr);
        // The frame for one space is 8 header bytes plus 2 for a single UTF-16 unit. It is read
        // whole before closing, because on Linux a Unix socket closed with unread data gives its
        // peer a reset in place of a plain end.
        char frame[10];
        qsizetype got = 0;
        while (got < qsizetype(sizeof(frame))) {
            const ssize_t n = ::recv(connection, frame + got, sizeof(frame) - size_t(got), 0);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        ::close(connection);
    });
    TInstanceClient client;
    QString error;
    ASSERT_EQ(client.Connect(path, error), TInstanceClient::TConnect::Connected);
    quint32 reply = 0;
    EXPECT_FALSE(client.Send(1, " ", reply, error, 10000));
    // The thread uses the listener, so it has to be finished before that is closed.
    receiver.join();
    ::close(listener);
    // Send also fails on a time-out; the text shows that it was the closing that ended the wait.
    EXPECT_TRUE(error.contains("closed the connection")) << error.toStdString();
}

TEST(SingleInstance, AStaleSocketIsReplacedAndTheNextStartForwards) {
    QTemporaryDir dir;
    const TInstancePaths paths = PathsIn(dir);
    // A bind to an existing path fails with EADDRINUSE even when nobody listens there, so the
    // first start has to get this file out of the way.
    LeaveStaleSocket(paths.Socket);

    TSingleInstance first(QStringLiteral("Quorell"), paths);
    // The command passed to a start that becomes the primary does not go to its own server: only
    // the second start's two commands are received below.
    ASSERT_EQ(first.Start({{1, " "}}), TSingleInstance::TResult::Primary)
        << first.ErrorText().toStdString();
    QList<TReceivedCommand> received;
    first.Server()->SetHandler([&received](const TReceivedCommand& command) {
        received.append(command);
        return kRemoteHandled;
    });

    TSingleInstance::TResult second = TSingleInstance::TResult::Failed;
    // The second start waits for an answer to its commands, and the handler that gives it belongs
    // to this thread's server, so it needs a thread of its own.
    RunOnWorker([&] {
        TSingleInstance other(QStringLiteral("Quorell"), paths);
        second = other.Start({{2, "/a"}, {3, " "}});
    });
    EXPECT_EQ(second, TSingleInstance::TResult::Forwarded);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].Text, QStringLiteral("/a"));
    EXPECT_EQ(received[1].Id, 3u);
}

// A running instance that takes the frame but never answers (stopped with SIGSTOP, or hung): a
// later start gives up after its time-out, or at once when it is interrupted (a signal).
TEST(SingleInstance, AnInstanceThatNeverAnswersDoesNotKeepTheStart) {
    QTemporaryDir dir;
    const TInstancePaths paths = PathsIn(dir);
    TSingleInstance first(QStringLiteral("Quorell"), paths);
    ASSERT_EQ(first.Start({}), TSingleInstance::TResult::Primary);
    // No handler is set: the commands wait for one, and so would their sender.

    QString error;
    RunOnWorker([&] {
        TSingleInstance second(QStringLiteral("Quorell"), paths);
        // In milliseconds; the error text below shows the same 300 as 0.3 s.
        second.SetAnswerTimeout(300);
        EXPECT_EQ(second.Start({{2, "/a"}}), TSingleInstance::TResult::Failed);
        error = second.ErrorText();
    });
    EXPECT_TRUE(error.contains("did not answer command 2 within 0.3 s")) << error.toStdString();

    // Created here and not in the thread, because Interrupt() is called from this thread while
    // Start() is still blocked in the other.
    TSingleInstance third(QStringLiteral("Quorell"), paths);
    // Read here while the thread runs, so it is atomic. The plain result is read only after the
    // join, and it starts as Primary so that Failed must come from Start().
    std::atomic<bool> done{false};
    TSingleInstance::TResult result = TSingleInstance::TResult::Primary;
    std::thread waiting([&] {
        result = third.Start({{3, " "}});
        done = true;
    });
    // Still unfinished after 300 ms, which shows that the start is really waiting when it is
    // interrupted.
    EXPECT_FALSE(WaitUntil([&] { return done.load(); }, 300));
    third.Interrupt();
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 5000));
    waiting.join();
    EXPECT_EQ(result, TSingleInstance::TResult::Failed);
    EXPECT_TRUE(third.ErrorText().contains("Stopped")) << third.ErrorText().toStdString();
}

TEST(SingleInstance, ASocketOfAnotherUserIsNeitherUsedNorRemoved) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    QTemporaryDir dir;
    const TInstancePaths paths = PathsIn(dir);
    LeaveStaleSocket(paths.Socket);
    ASSERT_EQ(::lchown(QFile::encodeName(paths.Socket).constData(), 65534, 65534), 0);
    TSingleInstance instance(QStringLiteral("Quorell"), paths);
    // Root could connect to this socket or delete it in spite of the file's mode, so Start has to
    // decide by the owner.
    EXPECT_EQ(instance.Start({}), TSingleInstance::TResult::Failed);
    EXPECT_TRUE(instance.ErrorText().contains("another user"))
        << instance.ErrorText().toStdString();
    EXPECT_FALSE(instance.Server());
    EXPECT_TRUE(QFileInfo::exists(paths.Socket));
}
