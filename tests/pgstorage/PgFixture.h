#pragma once

#include "pgstorage/PgConnection.h"
#include "storage/DbError.h"

#include <QString>

#include <memory>

// A fresh database on the tests' throwaway server (see PgCluster) and a
// connection to it; the test fails when the server cannot start.
struct PgFixture
{
    // False (and the test failed) without a server.
    bool open();

    // Copies the table file name of dir onto the server, into folder's
    // schema, with its sort keys.
    void copyTable(const QString &dir, const QString &name, const QString &folder);

    QString address;
    std::unique_ptr<PgConnection> db;
};

// A DbError that leaves a test function would abort the whole executable:
// it fails the one test instead, with its message.
#define PG_TRY(...)                                \
    try {                                          \
        __VA_ARGS__                                \
    } catch (const DbError &error) {               \
        QFAIL(qPrintable(error.message()));        \
    }
