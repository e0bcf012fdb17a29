#pragma once

#include <QPainterPath>
#include <QTimer>
#include <QWidget>

// A small balloon with a title and a text whose tail points at a spot on the screen: a tool
// window of its own above the others. It hides when clicked or when its time is up.
class THintBalloon : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 6000;

    explicit THintBalloon(QWidget* parent = nullptr);

    // Shows the balloon pointing at the point (global coordinates); it hides by itself after the
    // time (never when it is 0 or less).
    void ShowBalloon(const QString& title, const QString& text, const QPoint& globalPoint,
                     int timeoutMs = DefaultTimeoutMs);
    // The same pointing at the middle of the widget's bottom edge.
    void ShowBalloon(const QString& title, const QString& text, const QWidget* target,
                     int timeoutMs = DefaultTimeoutMs);
    void HideBalloon();

    QString Title() const { return m_title; }
    QString Text() const { return m_text; }
    // The point the tail touches, in global coordinates.
    QPoint TipPoint() const { return m_tip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Layout();

    QString m_title;
    QString m_text;
    QPoint m_tip;
    QRect m_body;
    QRect m_titleRect;
    QRect m_textRect;
    QPainterPath m_shape;
    QTimer m_timer;
};
