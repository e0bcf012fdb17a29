#pragma once

#include <QObject>
#include <QString>

// Shows a notice on the desktop, outside the program's windows. Without a place to show it (no
// notification service), nothing happens and nothing is reported.
class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows one notice; clicking it emits Activated.
    virtual void Notify(const QString& title, const QString& body) = 0;

signals:
    // The user clicked a notice shown by this notifier.
    void Activated();
};
