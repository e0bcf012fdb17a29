#pragma once

#include "widgets/Dialogs.h"

#include <QList>
#include <QStringList>

// Answers the program's message boxes in tests: each box takes the next scripted answer (its
// default button, or the first of its buttons, when none is left) and is recorded.
class TScriptedDialogs : public TDialogs {
public:
    struct TBox {
        QMessageBox::Icon Type;
        QString Text;
    };

    void Answer(QMessageBox::StandardButton button) { m_answers.append(button); }
    const QList<TBox>& Boxes() const { return m_boxes; }
    QStringList Texts() const {
        QStringList texts;
        for (const TBox& box : m_boxes) {
            texts.append(box.Text);
        }
        return texts;
    }

protected:
    QMessageBox::StandardButton Show(QWidget* /*parent*/, QMessageBox::Icon type,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override {
        m_boxes.append({type, text});
        if (!m_answers.isEmpty()) {
            return m_answers.takeFirst();
        }
        if (defaultButton != QMessageBox::NoButton) {
            return defaultButton;
        }
        for (int bit = 0; bit < 32; ++bit) {
            const auto button = static_cast<QMessageBox::StandardButton>(1U << bit);
            if (buttons.testFlag(button)) {
                return button;
            }
        }
        return QMessageBox::NoButton;
    }

private:
    QList<QMessageBox::StandardButton> m_answers;
    QList<TBox> m_boxes;
};
