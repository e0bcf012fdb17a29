/*
 * Starts a child process and reads or changes its priority and run state. SpawnChild prepares all
 * memory before the fork, and the child then sets up its signals, priority, streams and folder
 * before it runs the program. A close-on-exec pipe tells the parent how that went: end of file for
 * a started program, an errno for a failed step. The priority functions convert between levels and
 * nice values, check what the system permits and apply a value thread by thread.
 */
#include "ChildProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace {

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

// Done in the parent because the search allocates memory and execve does not search PATH. A name
// that is not found is passed on unchanged, which leaves the failure to execve.
QString ResolveProgram(const QString& program) {
    if (program.contains('/')) {
        return program;
    }
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}

// Writes the errno of a failed step to the status pipe and ends the child. Only async-signal-safe
// calls happen between fork and exec.
[[noreturn]] void FailChild(int statusFd) {
    // Saved first, as write may change errno. _exit then skips the exit handlers, which belong to
    // the parent.
    const int error = errno;
    (void)!write(statusFd, &error, sizeof error);
    _exit(127);
}

} // namespace

SpawnResult SpawnChild(const SpawnRequest& request) {
    SpawnResult result;
    if (request.arguments.isEmpty()) {
        result.error = EINVAL;
        return result;
    }

    // Everything the child needs is made before fork.
    std::vector<QByteArray> argBytes;
    argBytes.reserve(static_cast<size_t>(request.arguments.size()));
    argBytes.push_back(QFile::encodeName(ResolveProgram(request.arguments.first())));
    for (qsizetype i = 1; i < request.arguments.size(); ++i) {
        argBytes.push_back(QFile::encodeName(request.arguments.at(i)));
    }
    // These pointers lead into the buffers of argBytes, which must stay unchanged until exec;
    // execve needs the closing null.
    std::vector<char*> argv;
    argv.reserve(argBytes.size() + 1);
    for (QByteArray& a : argBytes) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(request.directory);

    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    // Taken before the fork, for the child to compare with.
    const pid_t parent = getpid();
    // vfork: the child borrows the parent's memory until exec, so starting costs no page-table
    // copy.
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer cannot follow a child that shares the parent's memory: its own
    // bookkeeping in the child would be taken for the parent's.
    const pid_t pid = fork();
#else
    const pid_t pid = vfork(); // NOLINT(clang-analyzer-security.insecureAPI.vfork)
#endif
    if (pid < 0) {
        result.error = errno;
        close(status[0]);
        close(status[1]);
        return result;
    }
    if (pid == 0) {
        close(status[0]);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
            FailChild(status[1]);
        }
        // The death signal is not sent for a parent that ended before prctl, so a changed parent
        // id is the only sign of that.
        if (getppid() != parent) {
            _exit(127); // the parent is already gone
        }
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        // Blocked and ignored signals survive exec; without these resets the program would inherit
        // this process's settings.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        // A refused raise of the priority is not fatal; the parent logs it.
        setpriority(PRIO_PROCESS, 0, request.niceValue);
        // Descriptors copied by dup2 lose the close-on-exec flag, so the three streams stay open
        // in the program.
        if (dup2(request.stdinFd, STDIN_FILENO) < 0 || dup2(request.stdoutFd, STDOUT_FILENO) < 0 ||
            dup2(request.stderrFd, STDERR_FILENO) < 0) {
            FailChild(status[1]);
        }
        // This precedes execve, so a relative program path containing '/' is resolved against the
        // new folder.
        if (!directory.isEmpty() && chdir(directory.constData()) != 0) {
            FailChild(status[1]);
        }
        execve(argv[0], argv.data(), environ);
        FailChild(status[1]);
    }

    // The parent's copy of the write end must go, or the read below would never see end of file.
    close(status[1]);
    int childError = 0;
    ssize_t n;
    do {
        n = read(status[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    close(status[0]);
    // A complete int means that a step failed. The child is reaped here, so no zombie stays
    // behind, and error is never 0 for a failed start.
    if (n == static_cast<ssize_t>(sizeof childError)) {
        int ignored;
        while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        result.error = childError == 0 ? ECHILD : childError;
        return result;
    }
    result.pid = pid;
    result.pidFd = OpenPidFd(pid);
    return result;
}

int NiceForPriority(int level) {
    switch (level) {
    case -2:
        return 19;
    case -1:
        return 10;
    case 1:
        return -5;
    case 2:
        return -10;
    case 3:
        return -20;
    default:
        return 0;
    }
}

// The thresholds lie about midway between the values of NiceForPriority: 14 is nearer to 10 and
// gives -1, while 15 is nearer to 19 and gives -2. The ties 5 and -15 go to the level farther from
// 0.
int PriorityForNice(int niceValue) {
    if (niceValue >= 15) {
        return -2;
    }
    if (niceValue >= 5) {
        return -1;
    }
    if (niceValue > -3) {
        return 0;
    }
    if (niceValue > -8) {
        return 1;
    }
    if (niceValue > -15) {
        return 2;
    }
    return 3;
}

namespace {

// True when the effective capabilities of this process hold the one to raise priorities.
bool MayRaisePriority() {
    constexpr int kCapSysNice = 23;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:")) {
            bool ok = false;
            // The kernel writes the mask in hexadecimal; bit 23 is set in 800000, for example.
            const qulonglong caps = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && ((caps >> kCapSysNice) & 1U) != 0;
        }
    }
    return false;
}

} // namespace

bool NiceAllowed(int niceValue) {
    // getpriority can validly return -1, so only errno, cleared beforehand, tells an error from a
    // value.
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && niceValue >= own) {
        return true;
    }
    rlimit limit{};
    // The limit counts upwards as 20 minus the lowest permitted nice value: -5 needs a limit of at
    // least 25.
    if (getrlimit(RLIMIT_NICE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || 20 - niceValue <= static_cast<int>(limit.rlim_cur))) {
        return true;
    }
    return MayRaisePriority();
}

bool SetProcessNice(pid_t pid, int niceValue) {
    if (pid <= 0) {
        return false;
    }
    // On Linux setpriority changes a single thread, so the thread ids are read from /proc. If none
    // can be listed, the main thread alone is set.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty()) {
        return setpriority(PRIO_PROCESS, static_cast<id_t>(pid), niceValue) == 0;
    }
    bool all = true;
    // Goes on after a refusal, so the other threads still get the value.
    for (const QString& id : ids) {
        if (setpriority(PRIO_PROCESS, id.toUInt(), niceValue) != 0) {
            all = false;
        }
    }
    return all;
}

int ProcessNice(pid_t pid) {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    // INT_MIN lies outside the nice range of -20 to 19, so it cannot be mistaken for a value.
    return errno != 0 ? INT_MIN : value;
}

bool SuspendResumeProcess(pid_t pid, bool resume) {
    // kill takes 0 and negative ids as process groups, which could stop this program itself.
    if (pid <= 0) {
        return false;
    }
    return kill(pid, resume ? SIGCONT : SIGSTOP) == 0;
}
