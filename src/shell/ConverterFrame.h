#pragma once

#include <QWidget>

// The converter window inside the main window: the job list, its commands and the output format
// panel.
class TConverterFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConverterFrame(QWidget* parent = nullptr);
};
