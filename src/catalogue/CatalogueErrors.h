#pragma once

#include "support/Error.h"

// A catalogue document that cannot be used: bad picture data, or a failure that names the
// document and the line it was found at.
class ECatalogueError : public TError {
public:
    using TError::TError;
};
