/*
 * Start repeats three steps until one settles the result: connect to the instance socket, try for
 * the instance lock, sleep 10 ms. A connection leads to Forward, which sends the commands one by
 * one; the lock leads to a listening server. Interrupt() works from another thread through two
 * things shared with Start: the flag interrupted_ and, under clientLock_, the pointer to the
 * client of the current round.
 */
#include "SingleInstance.h"

#include "platform/InstanceClient.h"
#include "support/FileLock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {

// Unset, not a number, zero or negative gives the default: "250" gives 250, while "-1" or "abc"
// gives 10000.
int AnswerTimeoutFromEnvironment() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUORELL_ANSWER_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : TSingleInstance::kAnswerTimeoutMs;
}

} // namespace

// Makes the client reachable by Interrupt() for its lifetime.
class TSingleInstance::TActiveClient {
public:
    TActiveClient(TSingleInstance& owner, TInstanceClient& client) : owner_(owner) {
        const std::lock_guard guard(owner_.clientLock_);
        owner_.client_ = &client;
        // An interrupt that came before the client was registered found no client to stop, so it
        // is passed on here.
        if (owner_.interrupted_.load()) {
            client.Interrupt();
        }
    }
    ~TActiveClient() {
        const std::lock_guard guard(owner_.clientLock_);
        owner_.client_ = nullptr;
    }
    TActiveClient(const TActiveClient&) = delete;
    TActiveClient& operator=(const TActiveClient&) = delete;

private:
    TSingleInstance& owner_;
};

TSingleInstance::TSingleInstance(QString product, std::optional<TInstancePaths> paths)
    : product_(std::move(product)), paths_(std::move(paths)),
      answerTimeoutMs_(AnswerTimeoutFromEnvironment()) {}

void TSingleInstance::Interrupt() {
    // Stored before the lock is taken: either this call finds the client under the lock, or
    // TActiveClient reads the flag afterwards. The flag is not reset, so a later Start fails too
    // unless this process already listens.
    interrupted_.store(true);
    const std::lock_guard guard(clientLock_);
    if (client_ != nullptr) {
        client_->Interrupt();
    }
}

// Defined here because deleting lock_ needs the full TFileLock, which the header only declares.
TSingleInstance::~TSingleInstance() = default;

TSingleInstance::TResult TSingleInstance::Fail(const QString& error) {
    error_ = error;
    return TResult::Failed;
}

TSingleInstance::TResult TSingleInstance::Start(const QList<TOutgoingCommand>& commands) {
    if (server_) {
        return TResult::Primary;
    }
    if (!paths_) {
        QString error;
        paths_ = DefaultInstancePaths(product_, error);
        if (!paths_) {
            return Fail(error);
        }
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (interrupted_.load()) {
            return Fail(QStringLiteral("Stopped while waiting for the running instance"));
        }
        QString error;
        TInstanceClient client;
        // Declared after the client and so destroyed before it; client_ never points to a client
        // that has gone.
        const TActiveClient active(*this, client);
        switch (client.Connect(paths_->Socket, error)) {
        case TInstanceClient::TConnect::Connected:
            return Forward(client, commands);
        case TInstanceClient::TConnect::Failed:
            return Fail(error);
        case TInstanceClient::TConnect::NotRunning:
            break;
        }

        auto lock = std::make_unique<TFileLock>(paths_->Lock, 0);
        if (lock->Locked()) {
            // Nobody else can become the running instance now; one may have just ended.
            switch (client.Connect(paths_->Socket, error)) {
            case TInstanceClient::TConnect::Connected:
                return Forward(client, commands);
            case TInstanceClient::TConnect::Failed:
                return Fail(error);
            case TInstanceClient::TConnect::NotRunning:
                break;
            }
            auto server = std::make_unique<TInstanceServer>();
            if (!server->Listen(paths_->Socket, error)) {
                return Fail(error);
            }
            // Kept only once the server listens. On the earlier returns the local pointer gives
            // the lock up.
            lock_ = std::move(lock);
            server_ = std::move(server);
            return TResult::Primary;
        }
        // Without a lock file there is no holder to wait for, so trying again would only use up
        // the time.
        if (!QFileInfo::exists(paths_->Lock)) {
            return Fail(QStringLiteral("Cannot create the lock file %1").arg(paths_->Lock));
        }
        if (waited.elapsed() > kReachTimeoutMs) {
            return Fail(QStringLiteral("Another instance holds %1 but does not answer on %2")
                            .arg(paths_->Lock, paths_->Socket));
        }
        QThread::msleep(10);
    }
}

TSingleInstance::TResult TSingleInstance::Forward(TInstanceClient& client,
                                                  const QList<TOutgoingCommand>& commands) {
    refused_.clear();
    for (const TOutgoingCommand& command : commands) {
        quint32 reply = kRemoteRefused;
        QString error;
        if (!client.Send(command.Id, command.Text, reply, error, answerTimeoutMs_)) {
            return Fail(error);
        }
        // A refusal is noted and the loop goes on; only a failed Send ends it, leaving the later
        // commands unsent.
        if (reply != kRemoteHandled) {
            refused_.append({command, reply});
        }
    }
    return TResult::Forwarded;
}
