// TEMPORARY: see StandInWidgets.h.
#include "StandInWidgets.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

// Every change of an item that the model reports is passed on as CheckedChanged, so ticking in the
// drop-down list and calling SetChecked both end up in that signal.
TCheckComboBox::TCheckComboBox(QWidget* parent)
    : QComboBox(parent), m_model(new QStandardItemModel(this)) {
    setModel(m_model);
    connect(m_model, &QStandardItemModel::itemChanged, this, [this] { emit CheckedChanged(); });
}

void TCheckComboBox::SetItems(const QStringList& items, bool checked) {
    // No signal of the model gets out during the rebuild, so refilling emits no CheckedChanged.
    // The repaint at the end therefore has to be requested by hand.
    const QSignalBlocker blocker(m_model);
    m_model->clear();
    for (const QString& text : items) {
        auto* item = new QStandardItem(text);
        // Without the selectable flag an entry can be ticked but not picked as the current one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        m_model->appendRow(item);
    }
    update();
}

QList<bool> TCheckComboBox::Checked() const {
    QList<bool> checked;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        checked.append(m_model->item(i)->checkState() == Qt::Checked);
    }
    return checked;
}

void TCheckComboBox::SetChecked(int index, bool checked) {
    // The model returns null for an index out of range, which is then ignored. Signals are not
    // blocked here, so a mark that really changes emits CheckedChanged.
    if (QStandardItem* item = m_model->item(index)) {
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    update();
}

void TCheckComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QStringList texts;
    const QList<bool> checked = Checked();
    for (int i = 0; i < checked.size(); ++i) {
        if (checked[i]) {
            texts.append(m_model->item(i)->text());
        }
    }
    // With A, B and C in the list and A and C ticked, the closed box shows "A; C"; with none
    // ticked it is blank.
    option.currentText = texts.join(QStringLiteral("; "));
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

TPictureEditor::TPictureEditor(TDialogs& /*dialogs*/, QWidget* parent) : QLabel(parent) {
    setFixedSize(75, 75);
    setFrameShape(QFrame::Box);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

void TPictureEditor::SetEmptyText(const QString& text) {
    m_emptyText = text;
    // Setting a text on a label drops its pixmap, so the text must wait while a picture is shown.
    if (m_picture.isNull()) {
        setText(text);
    }
}

bool TPictureEditor::LoadFile(const QString& path) {
    QImage image(path);
    // A cancelled file dialog passes an empty path, which gives a null image too; the present
    // picture then stays.
    if (image.isNull()) {
        return false;
    }
    // The proportions are not kept: a 300 x 150 image is squeezed to 75 x 75.
    m_picture = image.scaled(75, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(m_picture));
    return true;
}

void TPictureEditor::Clear() {
    m_picture = QImage();
    clear();
    setText(m_emptyText);
}

void TPictureEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Load..."), this,
                   [this] { LoadFile(QFileDialog::getOpenFileName(this)); });
    menu.addAction(QStringLiteral("Clear"), this, [this] { Clear(); });
    menu.exec(event->globalPos());
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null image writes nothing, so the result is then empty.
    image.save(&buffer, "JPEG", quality);
    return bytes;
}
