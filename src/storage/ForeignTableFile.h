#pragma once

#include "storage/DbError.h"

// The file where a table was expected holds no table of that name: someone
// else's file, never to be rebuilt over.
class ForeignTableFile : public DbError
{
public:
    using DbError::DbError;
};
