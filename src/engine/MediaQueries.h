#pragma once

#include "engine/VideoInfo.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;
class QThread;
class TVideoConverter;

// What identifies a file's content cheaply: its size and modification time. Media information read
// under one stamp holds for as long as the file still has it.
struct TFileStamp {
    int64_t Size = -1; // -1 when the path is no readable regular file
    int64_t ModifiedNs = 0;

    bool Valid() const { return Size >= 0; }
    bool operator==(const TFileStamp& other) const = default;
};

TFileStamp FileStampOf(const QString& path);

// Media information read in this run, with the stamp the file had when it was read.
struct TReadMediaInfo {
    TVideoInfo Info;
    TFileStamp Stamp;
};

// The information of a file if it was read with the stamp the file still has; nothing otherwise.
std::optional<TVideoInfo> StillValidInfo(const QString& path,
                                         const std::optional<TReadMediaInfo>& read);

// Reads the media information of many files, one encoder information query per file, with up to
// `workers` queries running at once, each on a thread of its own. The results are handed out in
// the order of the files, whatever order the queries end in. Cancel stops every running query at
// once and starts no other; nothing more is handed out after it.
class TMediaQueries {
public:
    struct TResult {
        QString File;
        bool Ok = false; // the query ended normally and its output was read as media information
        TReadMediaInfo Read;
    };
    // Receives each result in file order.
    using TTakeHandler = std::function<void(TResult&& result)>;
    // Told the number of queries that have ended, each time one more has.
    using TProgressHandler = std::function<void(int done)>;

    // As many workers as the machine has cores.
    static int DefaultWorkers();

    // Starts the queries at once. An empty encoder is the one in the application folder.
    TMediaQueries(const QString& encoder, const QStringList& files, int workers = DefaultWorkers());
    // Cancels what still runs and waits for the threads (handling events on the UI thread).
    ~TMediaQueries();
    TMediaQueries(const TMediaQueries&) = delete;
    TMediaQueries& operator=(const TMediaQueries&) = delete;

    // On the UI thread, which the encoder runs need: handles events until every result has been
    // handed to `take` or the queries are cancelled (by a handler, another thread, or the
    // application being told to quit). A result is taken as soon as it and every one before it are
    // there. Either handler may call Cancel.
    void Run(const TTakeHandler& take, const TProgressHandler& progress = {});

    // Without waiting, on a thread with an event loop (the UI thread): hands each result to `take`
    // from that loop, in file order, and calls `finished` once all were handed out or after a
    // cancel. Neither is called once the object is being destroyed; `finished` must not destroy
    // it directly (post that). Either Run or Start, once.
    void Start(TTakeHandler take, std::function<void()> finished = {});

    // Any thread.
    void Cancel();
    bool Cancelled() const;
    // The number of queries that have ended.
    int Done() const;
    int Count() const { return static_cast<int>(slots_.size()); }

private:
    struct TSlot {
        TResult Result;
        bool Ended = false;
        TVideoConverter* Running = nullptr;
    };
    void Work();
    void WaitForThreads();
    void Wake();
    // The next result in file order if it is there; nothing after Cancel and at the end.
    std::optional<TResult> TakeNext();
    bool Finished() const;

    QString encoder_;
    mutable std::mutex lock_;
    std::vector<TSlot> slots_;
    size_t nextToStart_ = 0;
    size_t nextToTake_ = 0;
    int done_ = 0;
    bool cancelled_ = false;
    // Told on its own thread that a query has ended, while Run runs.
    QObject* wake_ = nullptr;
    // What a wake-up does; set and called on Run's thread only.
    std::function<void()> onWake_;
    std::vector<std::unique_ptr<QThread>> threads_;
    // Receives the wake-ups of Start.
    std::unique_ptr<QObject> startWake_;
};
