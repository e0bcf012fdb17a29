#pragma once

#include <QString>

// The user's own formats live in CustomFormats.xml in the per-user data folder.

// Path of the user's document.
QString CustomFormatsFileName();

// Creates the user's document from the empty document (a root holding empty OutputFormats and
// Formats) when there is no file at the path. An existing file, readable or not, is never
// replaced. False when the file is still missing.
bool EnsureCustomFormatsFile(const QString& path);
