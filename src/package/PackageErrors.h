#pragma once

#include "support/Error.h"

// A protected package file that cannot be read or decoded: a file error or a header this reader
// does not know.
class EPackageError : public TError {
public:
    using TError::TError;
};

// A zlib stream inside a package container that does not inflate.
class EZlibError : public EPackageError {
public:
    using EPackageError::EPackageError;
};
