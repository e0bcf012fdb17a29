#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TXMLLanguage;

// A find bar under a text: the text to find, Previous and Next, a note when nothing was found,
// and a button that closes it. Enter finds the next place, Shift+Enter the one before, Escape
// closes the bar. The bar finds nothing itself: its owner searches and tells it the outcome.
class TFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TFindBar(QWidget* parent = nullptr);

    void ApplyTexts(const TXMLLanguage& language);

    // Shows the bar with the focus in its field, the text there selected.
    void Open();
    QString Text() const;
    // Says whether the last search found the text; the note shows while it did not.
    void SetFound(bool found);
    bool NotFoundShown() const;

    QLineEdit* Field() const { return m_field; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* PreviousButton() const { return m_previous; }

signals:
    // Find the text after the current place, or before it when backward; `again` is false while
    // the text is being typed, so the place found so far may be kept.
    void FindRequested(const QString& text, bool backward, bool again);
    // The bar was closed (Escape or its close button).
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Close();

    QLabel* m_caption = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_notFound = nullptr;
    QString m_notFoundText;
    QToolButton* m_close = nullptr;
};
