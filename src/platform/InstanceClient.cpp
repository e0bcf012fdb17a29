/*
 * Talks to an already running instance over a Unix socket. Connect checks the owner of the socket
 * file and of the listening process before it keeps the descriptor, and Send then writes one frame
 * and reads one reply of fixed size. Both directions wait in WaitFor, which polls the socket
 * together with a wake pipe, so that Interrupt can end a wait from another thread. Failures travel
 * from WaitFor to Send through errno and the interrupted flag.
 */
#include "InstanceClient.h"

#include "platform/InstanceSocket.h"
#include "platform/RemoteFrame.h"
#include "support/WholeFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

TInstanceClient::TInstanceClient() {
    // Without the pipe both ends are -1, which poll ignores; an interruption is then noticed
    // through the flag once poll returns.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    }
}

TInstanceClient::~TInstanceClient() {
    for (const int fd : {fd_, wake_[0], wake_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

TInstanceClient::TConnect TInstanceClient::Connect(const QString& socketPath, QString& error) {
    const QByteArray native = QFile::encodeName(socketPath);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path is judged itself and counts as
    // no socket.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT) {
            return TConnect::NotRunning;
        }
        error = QStringLiteral("Cannot read %1: %2").arg(socketPath, SystemErrorText(errno));
        return TConnect::Failed;
    }
    if (info.st_uid != ::getuid()) {
        error = QStringLiteral("%1 belongs to another user; it is not used").arg(socketPath);
        return TConnect::Failed;
    }
    if (!S_ISSOCK(info.st_mode)) {
        return TConnect::NotRunning;
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, which leaves room for the terminating zero that the cleared
    // structure supplies.
    if (native.size() >= qsizetype(sizeof(address.sun_path))) {
        error = QStringLiteral("The socket path %1 is too long").arg(socketPath);
        return TConnect::Failed;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QStringLiteral("Cannot create a socket: %1").arg(SystemErrorText(errno));
        return TConnect::Failed;
    }
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Kept because close may overwrite errno.
        const int failure = errno;
        ::close(fd);
        // A refusal means that a socket file was left without a listener; ENOENT means that it
        // vanished after the lstat. Both let the caller act as if no instance ran.
        if (failure == ECONNREFUSED || failure == ENOENT) {
            return TConnect::NotRunning;
        }
        error =
            QStringLiteral("Cannot connect to %1: %2").arg(socketPath, SystemErrorText(failure));
        return TConnect::Failed;
    }
    // The file's owner says nothing about who is listening, so the peer's user id is checked as
    // well.
    const auto peer = PeerCredentials(fd);
    if (!peer || peer->Uid != ::getuid()) {
        ::close(fd);
        error = QStringLiteral("The process listening on %1 runs as another user").arg(socketPath);
        return TConnect::Failed;
    }
    fd_ = fd;
    return TConnect::Connected;
}

void TInstanceClient::Interrupt() {
    // The flag is set before the byte is written, so a waiter woken by the pipe already finds it.
    // WaitFor does not read the byte, so later waits end at once too.
    interrupted_.store(true);
    if (wake_[1] >= 0) {
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
    }
}

// Returns true when the socket has something to report. On false, either the interrupted flag is
// set or errno holds the reason.
bool TInstanceClient::WaitFor(short events, const QDeadlineTimer& deadline) {
    for (;;) {
        if (interrupted_.load()) {
            return false;
        }
        std::array<pollfd, 2> watched{{{fd_, events, 0}, {wake_[0], POLLIN, 0}}};
        // The cap keeps the value within poll's int: with 90 s left it waits 60 s, then loops for
        // the other 30. A deadline that never expires gives -1, which poll takes as no time limit.
        const qint64 left = deadline.remainingTime();
        const int ready =
            ::poll(watched.data(), watched.size(), static_cast<int>(std::min<qint64>(left, 60000)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return false;
        }
        if (watched[1].revents != 0 || interrupted_.load()) {
            return false;
        }
        // Hang-ups and errors count as ready too; the send or recv that follows then reports them.
        if (watched[0].revents != 0) {
            return true;
        }
        if (deadline.hasExpired()) {
            // poll sets no errno on a timeout, so it is set here for Send to recognise.
            errno = ETIMEDOUT;
            return false;
        }
    }
}

bool TInstanceClient::Send(quint32 id, const QString& text, quint32& reply, QString& error,
                           int timeoutMs) {
    if (fd_ < 0) {
        error = QStringLiteral("Not connected to the running instance");
        return false;
    }
    const auto frame = EncodeRemoteFrame(id, text);
    if (!frame) {
        error = QStringLiteral("The text of command %1 is too long (%2 characters)")
                    .arg(id)
                    .arg(text.size());
        return false;
    }
    // One deadline covers sending and receiving together, so slow sending shortens the wait for
    // the answer.
    const QDeadlineTimer deadline(timeoutMs);
    const auto stopped = [&](const QString& what) {
        // Tested first, because errno means nothing after an interruption.
        if (interrupted_.load()) {
            error = QStringLiteral("Stopped while waiting for the running instance");
        } else if (errno == ETIMEDOUT) {
            error = QStringLiteral("The running instance did not answer command %1 within %2 s; "
                                   "it may be stopped or busy")
                        .arg(id)
                        .arg(timeoutMs / 1000.0);
        } else {
            error = what.arg(id).arg(SystemErrorText(errno));
        }
        return false;
    };
    qsizetype sent = 0;
    while (sent < frame->size()) {
        if (!WaitFor(POLLOUT, deadline)) {
            return stopped(QStringLiteral("Cannot send command %1 to the running instance: %2"));
        }
        // The call may take only part of the frame, so the loop goes on from sent. MSG_NOSIGNAL
        // turns a closed peer into an error instead of a fatal SIGPIPE, and MSG_DONTWAIT leaves
        // all waiting to WaitFor, where it can be interrupted.
        const ssize_t n = ::send(fd_, frame->constData() + sent, size_t(frame->size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return stopped(QStringLiteral("Cannot send command %1 to the running instance: %2"));
        }
        sent += n;
    }
    char answer[kRemoteReplySize];
    qsizetype received = 0;
    // A stream socket may deliver the reply in pieces, so it is decoded only when complete.
    while (received < kRemoteReplySize) {
        if (!WaitFor(POLLIN, deadline)) {
            return stopped(QStringLiteral("No answer from the running instance to command %1: %2"));
        }
        const ssize_t n =
            ::recv(fd_, answer + received, size_t(kRemoteReplySize - received), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            return stopped(QStringLiteral("No answer from the running instance to command %1: %2"));
        }
        // Zero bytes mean an orderly close, which sets no errno, so the message is built here and
        // not by stopped.
        if (n == 0) {
            error = QStringLiteral(
                        "The running instance closed the connection before answering command %1")
                        .arg(id);
            return false;
        }
        received += n;
    }
    reply = DecodeRemoteReply(QByteArrayView(answer, kRemoteReplySize));
    return true;
}
