#pragma once

#include "joblist/TreeViewRecord.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <cstdio>

class TJobListModel;

// Shows the running jobs of a job list, one live line each, and a final line for each job that
// ends. On a terminal the live lines are redrawn in place; otherwise a line is written when a job
// starts, at every quarter and when it ends, and nothing is ever redrawn.
class LiveProgress : public QObject {
    Q_OBJECT
public:
    // Writes to the stream; live lines are redrawn only when the stream is a terminal.
    LiveProgress(const TJobListModel& jobs, std::FILE* stream);

    // Draws what changed; called when a row's cells change.
    void Refresh();
    // Removes the live lines, leaving the final lines above.
    void Clear();

private:
    QString Line(int row) const;
    void Redraw();

    void Write(const QString& text);

    const TJobListModel& jobs_;
    std::FILE* stream_;
    bool terminal_;
    QTimer timer_;
    int drawnLines_ = 0;
    QSet<TJobHandle> finished_;
    QHash<TJobHandle, int> lastQuarter_;
};
