/*
 * Keeps one small square picture, shows it in a framed label and lets the user load or clear it.
 * Loading runs from Load, which asks for the path, through LoadFile, which reads the image, to
 * SetPicture; clearing goes to SetPicture as well. SetPicture is the one place that changes the
 * stored picture, and it brings the label and the clear button in line with it before it emits
 * PictureChanged.
 */
#include "PictureEditor.h"

#include "widgets/Dialogs.h"

#include "support/StringUtils.h"
#include "support/XmlLanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TPictureEditor::TPictureEditor(TDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs) {
    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("imgPicture"));
    m_view->setFrameShape(QFrame::Box);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setWordWrap(true);
    // The frame is drawn inside the widget, so its width is added on both sides: a frame 1 pixel
    // wide makes the label 77 a side and leaves 75 for the picture. The frame shape must be set
    // before, as frameWidth() depends on it.
    m_view->setFixedSize(PictureSide + 2 * m_view->frameWidth(),
                         PictureSide + 2 * m_view->frameWidth());
    m_view->setAutoFillBackground(true);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_view->setPalette(palette);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QLabel::customContextMenuRequested, this, &TPictureEditor::ShowMenu);

    m_load = new QPushButton(this);
    m_load->setObjectName(QStringLiteral("btnLoadPicture"));
    connect(m_load, &QPushButton::clicked, this, [this] { Load(); });
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("btnClearPicture"));
    connect(m_clear, &QPushButton::clicked, this, &TPictureEditor::Clear);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_load);
    buttons->addWidget(m_clear);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 0, Qt::AlignTop);
    layout->addLayout(buttons);
    layout->addStretch();

    ApplyTexts();
    // Puts label and clear button into their empty state.
    SetPicture({});
}

void TPictureEditor::ApplyTexts() {
    m_load->setText(LangText("cSbtnLoadPicture"));
    m_clear->setText(LangText("cSbtnClearPicture"));
}

void TPictureEditor::SetEmptyText(const QString& text) {
    m_emptyText = text;
    // A QLabel shows either a text or a pixmap, so setting the text now would remove a shown
    // picture.
    if (m_picture.isNull()) {
        m_view->setText(text);
    }
}

void TPictureEditor::SetPicture(const QImage& picture) {
    // A null picture must not reach FitToSquare, which would return a white square that counts as
    // a picture.
    m_picture = picture.isNull() ? QImage() : FitToSquare(picture);
    if (m_picture.isNull()) {
        m_view->setPixmap({});
        m_view->setText(m_emptyText);
    } else {
        m_view->setPixmap(QPixmap::fromImage(m_picture));
    }
    m_clear->setEnabled(!m_picture.isNull());
    emit PictureChanged();
}

QImage TPictureEditor::FitToSquare(const QImage& picture, int side) {
    // The format has no alpha, so transparent parts of a picture end up white.
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    // 300 x 100 becomes 75 x 25 and is drawn at (0, 25); smaller pictures are enlarged in the same
    // way.
    const QSize size = picture.size().scaled(side, side, Qt::KeepAspectRatio);
    // A very thin picture can lose a side in the rounding: 2000 x 10 becomes 75 x 0, and the
    // square stays white.
    if (size.isEmpty()) {
        return square;
    }
    const QImage scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.drawImage((side - size.width()) / 2, (side - size.height()) / 2, scaled);
    return square;
}

// The result looks like "Pictures (*.png *.jpg);;All files (*)", where ";;" separates the filters.
QString TPictureEditor::FileFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    }
    return LangText("cSPictureFiles") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QStringLiteral(");;") + LangText("cSAllFiles") + QStringLiteral(" (*)");
}

bool TPictureEditor::Load() {
    const QString path =
        m_dialogs.OpenFile(this, LangText("cSLoadPictureCaption"), m_folder, FileFilter());
    if (path.isEmpty()) {
        return false;
    }
    // Remembered before the file is read, so the next dialog starts here even if reading fails.
    m_folder = QFileInfo(path).absolutePath();
    return LoadFile(path);
}

bool TPictureEditor::LoadFile(const QString& path) {
    QImageReader reader(path);
    // Has to be set before read(), which then applies the orientation stored in the file, as with
    // photos from a camera.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        m_dialogs.Error(this, FormatText(LangText("cSPictureNotRead"),
                                         {QDir::toNativeSeparators(path), reader.errorString()}));
        return false;
    }
    SetPicture(picture);
    return true;
}

void TPictureEditor::ShowMenu(const QPoint& where) {
    QMenu menu(this);
    menu.addAction(m_load->text(), this, [this] { Load(); });
    // Texts and enabled state come from the buttons, so the menu agrees with them.
    menu.addAction(m_clear->text(), this, &TPictureEditor::Clear)->setEnabled(m_clear->isEnabled());
    menu.exec(m_view->mapToGlobal(where));
}
