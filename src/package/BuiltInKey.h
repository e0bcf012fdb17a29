#pragma once

#include <QByteArray>

// The key text used when a package operation is given none: 63 upper-case hexadecimal digits,
// set by the build (QUORELL_PACKAGE_KEY) so that the reader and the package writer share it.
QByteArray BuiltInKeyText();
