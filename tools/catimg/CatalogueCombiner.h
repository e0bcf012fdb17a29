#pragma once

#include <QString>
#include <QStringList>

struct TCombineRequest {
    QStringList sources; // catalogue source files, in the order their entries are to appear
    QString output;      // the combined document
    QString picturesDir; // when set, every picture is also written there as a JPEG file
    QString sheet;       // when set, an overview PNG of all pictures is written there
};

// Copies the Categories, Params, OutputFormats and Formats sections of every source (found as
// the root or a direct child of it) into one document with those four sections, drops comments
// and blank text, and replaces the Picture element of every format by the ImgData element that
// holds the drawn picture as upper-case hexadecimal JPEG bytes. Returns the number of formats.
// Throws TError (naming the file or format) when a source cannot be read, a format has no
// Picture element or already carries ImgData, or a picture cannot be drawn.
int CombineCatalogue(const TCombineRequest& request);
