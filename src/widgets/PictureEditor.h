#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;
class TDialogs;

// A format picture: shown at 75 x 75 in a frame, with buttons (and a context menu on the picture)
// to load one from a file and to clear it. A loaded picture of any size and any kind Qt reads is
// scaled to fit the square with its aspect kept and centred on white. A file that cannot be read
// is reported through the dialogs and the picture stays as it was.
class TPictureEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int PictureSide = 75;

    explicit TPictureEditor(TDialogs& dialogs, QWidget* parent = nullptr);

    // The picture, PictureSide a side; null when there is none.
    QImage Picture() const { return m_picture; }
    // Shows the picture fitted to the square; a null one clears it.
    void SetPicture(const QImage& picture);
    void Clear() { SetPicture({}); }

    // Asks for a file and loads it. True when a picture was loaded.
    bool Load();
    // Loads the picture of a file; false after telling the user why it cannot be read.
    bool LoadFile(const QString& path);

    // The text shown in the empty frame.
    void SetEmptyText(const QString& text);

    // Fits a picture into a white square of the side, aspect kept and centred.
    static QImage FitToSquare(const QImage& picture, int side = PictureSide);

    // The filter of the file dialog: every picture format Qt reads, then all files.
    static QString FileFilter();

    void ApplyTexts();

signals:
    void PictureChanged();

private:
    void ShowMenu(const QPoint& where);

    TDialogs& m_dialogs;
    QLabel* m_view = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_clear = nullptr;
    QImage m_picture;
    QString m_emptyText;
    QString m_folder; // where the last picture was loaded from
};
