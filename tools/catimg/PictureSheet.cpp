/*
 * Lays out pictures and captions in a grid filled row by row, then saves it as a PNG.
 */
#include "PictureSheet.h"

#include "FormatPicture.h"
#include "support/Error.h"

#include <QFont>
#include <QPainter>

void WritePictureSheet(const QList<TSheetEntry>& entries, const QString& path) {
    constexpr int kColumns = 10;
    constexpr int kCellWidth = 110;
    constexpr int kCellHeight = kFormatPictureSize + 28;
    // Rounds up, so 23 entries give (23 + 9) / 10 = 3 rows.
    const int rows = static_cast<int>((entries.size() + kColumns - 1) / kColumns);
    // At least one row, because a QImage of height 0 is null and could not be saved.
    QImage sheet(kColumns * kCellWidth, qMax(1, rows) * kCellHeight, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < entries.size(); ++i) {
        // Entry 23, counted from 0, lands in column 3 of row 2, at x = 330 and y = 206.
        const int x = (i % kColumns) * kCellWidth;
        const int y = (i / kColumns) * kCellHeight;
        painter.drawImage(x + (kCellWidth - kFormatPictureSize) / 2, y + 4, entries[i].picture);
        painter.drawText(QRect(x + 2, y + kFormatPictureSize + 6, kCellWidth - 4, 20),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, entries[i].caption);
    }
    // Finishes painting before the image is saved.
    painter.end();
    if (!sheet.save(path, "PNG")) {
        throw TError(QStringLiteral("Cannot write %1").arg(path));
    }
}
