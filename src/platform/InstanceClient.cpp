#include "InstanceClient.h"

#include "platform/InstanceSocket.h"
#include "platform/RemoteFrame.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TInstanceClient::~TInstanceClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

TInstanceClient::TConnect TInstanceClient::Connect(const QString& socketPath, QString& error) {
    const QByteArray native = QFile::encodeName(socketPath);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT) {
            return TConnect::NotRunning;
        }
        error = QStringLiteral("Cannot read %1: %2").arg(socketPath, SystemError(errno));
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
    if (native.size() >= qsizetype(sizeof(address.sun_path))) {
        error = QStringLiteral("The socket path %1 is too long").arg(socketPath);
        return TConnect::Failed;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QStringLiteral("Cannot create a socket: %1").arg(SystemError(errno));
        return TConnect::Failed;
    }
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int failure = errno;
        ::close(fd);
        if (failure == ECONNREFUSED || failure == ENOENT) {
            return TConnect::NotRunning;
        }
        error = QStringLiteral("Cannot connect to %1: %2").arg(socketPath, SystemError(failure));
        return TConnect::Failed;
    }
    const auto peer = PeerCredentials(fd);
    if (!peer || peer->Uid != ::getuid()) {
        ::close(fd);
        error = QStringLiteral("The process listening on %1 runs as another user").arg(socketPath);
        return TConnect::Failed;
    }
    fd_ = fd;
    return TConnect::Connected;
}

bool TInstanceClient::Send(quint32 id, const QString& text, quint32& reply, QString& error) {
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
    qsizetype sent = 0;
    while (sent < frame->size()) {
        const ssize_t n =
            ::send(fd_, frame->constData() + sent, size_t(frame->size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = QStringLiteral("Cannot send command %1 to the running instance: %2")
                        .arg(id)
                        .arg(SystemError(errno));
            return false;
        }
        sent += n;
    }
    char answer[kRemoteReplySize];
    qsizetype received = 0;
    while (received < kRemoteReplySize) {
        const ssize_t n = ::recv(fd_, answer + received, size_t(kRemoteReplySize - received), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = QStringLiteral("No answer from the running instance to command %1: %2")
                        .arg(id)
                        .arg(SystemError(errno));
            return false;
        }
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
