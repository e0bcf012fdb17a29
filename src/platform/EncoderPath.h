#pragma once

#include <QString>

// The encoder program the converter runs when none is named: "ffmpeg" in the application folder
// when it is there (a build links the system's encoder there), else the first "ffmpeg" on the
// search path (an installed program has no link beside it). When neither exists, the path in the
// application folder, so that an error names a place where it was looked for.
QString DefaultEncoder();
