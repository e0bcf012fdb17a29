#pragma once

#include <QString>

// A pair of strings: a name and its value. Carries language entries, the option pairs handed to a
// conversion and debug log lines.
struct TStringWithValue {
    QString Name;
    QString Value;
};
