#pragma once

#include <QImage>
#include <QList>
#include <QString>

// One picture of the overview sheet with the caption printed under it.
struct TSheetEntry {
    QImage picture;
    QString caption;
};

// Writes all pictures side by side, ten to a row, with captions, as one PNG file for review.
// Throws TError when the file cannot be written.
void WritePictureSheet(const QList<TSheetEntry>& entries, const QString& path);
