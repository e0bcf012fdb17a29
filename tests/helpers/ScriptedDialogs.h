#pragma once

#include "widgets/Dialogs.h"

#include <QList>
#include <QStringList>

// Answers the program's message boxes in tests: each box takes the next scripted answer (its
// default button, or the first of its buttons, when none is left) and is recorded. Messages shown
// without waiting are recorded as well, marked so. File dialogs
// give the next scripted choice of files and are recorded too.
class TScriptedDialogs : public TDialogs {
public:
    struct TBox {
        QMessageBox::Icon Type;
        QString Text;
        // False for a message the program did not wait for.
        bool Waited = true;
    };

    // A file dialog that was asked for: which one, and what it was given.
    struct TFileAsk {
        enum TKind { Open, OpenMany, Save, PickFolder } Kind;
        QString Caption;
        QString Folder;
        QString Filter;
        QString DefaultSuffix;
    };

    void Answer(QMessageBox::StandardButton button) { m_answers.append(button); }
    // The files the next file dialog gives; an empty list cancels it. A dialog with nothing
    // scripted is cancelled.
    void ChooseFiles(const QStringList& files) { m_chosen.append(files); }
    const QList<TFileAsk>& FileAsks() const { return m_fileAsks; }

    QStringList OpenFiles(QWidget* /*parent*/, const QString& caption, const QString& folder,
                          const QString& filter) override {
        return Choose({TFileAsk::OpenMany, caption, folder, filter, {}});
    }
    QString OpenFile(QWidget* /*parent*/, const QString& caption, const QString& folder,
                     const QString& filter) override {
        return Choose({TFileAsk::Open, caption, folder, filter, {}}).value(0);
    }
    QString SaveFile(QWidget* /*parent*/, const QString& caption, const QString& folder,
                     const QString& filter, const QString& defaultSuffix) override {
        return Choose({TFileAsk::Save, caption, folder, filter, defaultSuffix}).value(0);
    }
    QString SelectFolder(QWidget* /*parent*/, const QString& prompt,
                         const QString& folder) override {
        return Choose({TFileAsk::PickFolder, prompt, folder, {}, {}}).value(0);
    }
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
        m_boxes.append({type, text, true});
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

    void ShowWithoutWaiting(QWidget* /*parent*/, QMessageBox::Icon type, const QString& text,
                            const QString& /*key*/) override {
        m_boxes.append({type, text, false});
    }

private:
    QStringList Choose(const TFileAsk& ask) {
        m_fileAsks.append(ask);
        return m_chosen.isEmpty() ? QStringList() : m_chosen.takeFirst();
    }

    QList<QMessageBox::StandardButton> m_answers;
    QList<QStringList> m_chosen;
    QList<TFileAsk> m_fileAsks;
    QList<TBox> m_boxes;
};
