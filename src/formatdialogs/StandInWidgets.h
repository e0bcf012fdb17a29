#pragma once

// TEMPORARY: stand-ins for widgets and a function that are being written elsewhere
// (widgets/CheckComboBox.h, widgets/PictureEditor.h, catalogue/JpegImage.h). Delete this file and
// StandInWidgets.cpp once those exist, and include them in its place.

#include <QByteArray>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QStringList>

class QStandardItemModel;

// A drop-down list whose items each carry a check mark.
class TCheckComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCheckComboBox(QWidget* parent = nullptr);
    void SetItems(const QStringList& items, bool checked = false);
    QList<bool> Checked() const;
    void SetChecked(int index, bool checked);

signals:
    void CheckedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStandardItemModel* m_model;
};

class TDialogs;

// A 75 x 75 picture with a context menu to load and clear it.
class TPictureEditor : public QLabel {
    Q_OBJECT
public:
    explicit TPictureEditor(TDialogs& dialogs, QWidget* parent = nullptr);
    bool LoadFile(const QString& path);
    void Clear();
    void SetEmptyText(const QString& text);
    void ApplyTexts() {}
    QImage Picture() const { return m_picture; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QImage m_picture;
    QString m_emptyText;
};

QByteArray EncodeJpeg(const QImage& image, int quality = 90);
