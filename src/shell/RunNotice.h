#pragma once

#include "joblist/RunProgress.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class TDesktopNotifier;

// Tells the desktop how a run ended when the window is not the active one (the result message
// still shows in the window); clicking the notice brings the window to the front.
class TRunNotice : public QObject {
    Q_OBJECT
public:
    // The notifier is not owned and may be null (no notices). `isActive` tells whether the window
    // is the active one; by default the window's own answer.
    TRunNotice(QWidget* window, TDesktopNotifier* notifier, QObject* parent = nullptr);
    void SetActiveQuery(std::function<bool()> isActive) { m_isActive = std::move(isActive); }

    // The end of a run: one notice, unless the window is active or the run had no jobs.
    void OnRunEnded(const TRunCounts& counts);

    // The notice's texts in the current language.
    static QString Title();
    static QString Body(const TRunCounts& counts);

private:
    QPointer<QWidget> m_window;
    QPointer<TDesktopNotifier> m_notifier;
    std::function<bool()> m_isActive;
};
