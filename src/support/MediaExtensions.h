#pragma once

#include <QString>
#include <QStringList>

// The media inputs the program takes, as extensions without the point, upper case: what the Add
// dialog's filter lists, what a drop takes and what a watched folder converts.
const QStringList& VideoExtensions();
const QStringList& AudioExtensions();
QStringList MediaExtensions();

// Whether the file name ends in a media extension, matched without regard to letter case.
bool HasMediaExtension(const QString& path);
