#pragma once

#include "joblist/TreeViewRecord.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class TJobListModel;

// Shows the running jobs of a job list, one live line each, and a final line for each job that
// ends. On a terminal the live lines are redrawn in place; otherwise a line is written when a job
// starts, at every quarter and when it ends.
class LiveProgress : public QObject {
    Q_OBJECT
public:
    LiveProgress(const TJobListModel& jobs, bool terminal);

    // Draws what changed; called when a row's cells change.
    void Refresh();
    // Removes the live lines, leaving the final lines above.
    void Clear();

private:
    QString Line(int row) const;
    void Redraw();

    const TJobListModel& jobs_;
    bool terminal_;
    QTimer timer_;
    int drawnLines_ = 0;
    QSet<TJobHandle> finished_;
    QHash<TJobHandle, int> lastQuarter_;
};
