#pragma once

#include <QStringList>
#include <sys/types.h>

// Starting and steering a child process.

struct SpawnRequest {
    QStringList arguments; // the program first; a name without '/' is looked up on PATH
    QString directory;     // empty: the parent's current folder
    int niceValue = 0;
    int stdinFd = -1; // the child's ends of its three standard streams
    int stdoutFd = -1;
    int stderrFd = -1;
};

struct SpawnResult {
    pid_t pid = 0;
    int pidFd = -1; // -1 when the kernel has no process descriptors
    int error = 0;  // errno of the failed start; 0 on success
};

// Starts the child in a process group of its own, so terminal signals reach only this program,
// with the nice value set before the program runs. The child is killed when the calling thread
// ends, so call this from a thread that outlives the child. Reports a failed exec in the result.
SpawnResult SpawnChild(const SpawnRequest& request);

// The nice value of a priority level from -2 (idle) to 3 (real time); 0 for any other level.
int NiceForPriority(int level);

// The priority level whose nice value is nearest to the given one.
int PriorityForNice(int niceValue);

// True when this process may start a child with the nice value: a value no lower than its own, or a
// lower one within its resource limit or with the privilege to raise priorities.
bool NiceAllowed(int niceValue);

// Sets the nice value of every thread of a process. False when any thread refused.
bool SetProcessNice(pid_t pid, int niceValue);

// The nice value of a process's main thread, or INT_MIN when it cannot be read.
int ProcessNice(pid_t pid);

// Stops (SIGSTOP) or continues (SIGCONT) a process. False for process id 0 or when it is gone.
bool SuspendResumeProcess(pid_t pid, bool resume);
