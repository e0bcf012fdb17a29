/*
 * Returns the build's key macro, which must expand to a string literal, as a byte array over
 * static data.
 */
#include "BuiltInKey.h"

#ifndef QUORELL_PACKAGE_KEY
#error "QUORELL_PACKAGE_KEY must be defined by the build"
#endif

QByteArray BuiltInKeyText() {
    return QByteArrayLiteral(QUORELL_PACKAGE_KEY);
}
