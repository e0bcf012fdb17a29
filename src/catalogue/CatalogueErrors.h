#pragma once

#include "support/Error.h"

// A catalogue document that cannot be used: bad picture data, or a failure that names the
// document and the line it was found at.
class ECatalogueError : public TError {
public:
    using TError::TError;
};

// A load given up because its owner asked it to stop (the program is ending). No error of the
// document: it names nothing and is not shown to the user.
class ELoadStopped : public std::exception {
public:
    const char* what() const noexcept override { return "loading stopped"; }
};
