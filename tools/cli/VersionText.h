#pragma once

#include <QString>

// What "--version" prints: the program's version, the encoder it runs and that encoder's own
// version line.
struct TVersionReport {
    QString Text;
    // False when the encoder could not be run; the text then says so.
    bool EncoderRuns = false;
};

TVersionReport VersionReport();
