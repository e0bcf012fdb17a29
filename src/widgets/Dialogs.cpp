#include "Dialogs.h"

#include "support/DebugLog.h"

#include <QGuiApplication>

QMessageBox::StandardButton TDialogs::LogMessageDlg(QWidget* parent, QMessageBox::Icon type,
                                                    const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
    Log(QStringLiteral("MessageDlg - ") + text);
    return Show(parent, type, text, buttons, defaultButton);
}

bool TDialogs::Ask(QWidget* parent, const QString& question) {
    return LogMessageDlg(parent, QMessageBox::Question, question,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void TDialogs::Warn(QWidget* parent, const QString& text) {
    LogMessageDlg(parent, QMessageBox::Warning, text, QMessageBox::Ok);
}

void TDialogs::Info(QWidget* parent, const QString& text) {
    LogMessageDlg(parent, QMessageBox::Information, text, QMessageBox::Ok);
}

void TDialogs::Error(QWidget* parent, const QString& text) {
    LogMessageDlg(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

QMessageBox::StandardButton TDialogs::Show(QWidget* parent, QMessageBox::Icon type,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) {
    QMessageBox box(type, QGuiApplication::applicationDisplayName(), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
