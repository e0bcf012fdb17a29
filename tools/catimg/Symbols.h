#pragma once

#include <QColor>
#include <QString>

class QPainter;

// Draws the named symbol centred on the painter's origin, inside a box of 64 x 44 units: the
// shapes in the foreground colour, their details (screens, keys, holes) in the detail colour.
// Returns false for a name it does not know, drawing nothing.
bool DrawSymbol(QPainter& painter, const QString& name, const QColor& foreground,
                const QColor& detail);

// The names DrawSymbol knows, for error messages.
QString KnownSymbols();
