/*
 * Builds a temporary installation whose company 001 client tables exist and whose session points
 * at them, for the client tests. On the server run, start first takes a fresh database from the
 * shared cluster, mounts it on the installation's data root, and publishes it through
 * REMETIX_TEST_SERVER and REMETIX_TEST_MOUNT so peer processes reach the same data; the destructor
 * undoes both. start must run before the other members, since it writes the data and opens the
 * dictionary and structures that they read through.
 */
#include "ClientFixture.h"

#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/Session.h"
#include "pgstorage/PgEngine.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/PgCluster.h"
#include "testsupport/TestEngine.h"

#include <QDir>

ClientFixture::ClientFixture() = default;

ClientFixture::~ClientFixture()
{
    // The session is cleared before the unmount, so it no longer refers to this installation's
    // directories.
    Session::reset();
    // server_ is set only by start on the server run, so the file run has no mount to undo and no
    // variables to restore.
    if (!server_.isEmpty()) {
        StorageEngine::unmount(inst_.dataRoot());
        qputenv("REMETIX_TEST_SERVER", testServer_);
        qunsetenv("REMETIX_TEST_MOUNT");
    }
}

bool ClientFixture::start()
{
    // A second start finds server_ already set and reuses the mounted database instead of making
    // another.
    if (TestEngine::server() && server_.isEmpty()) {
        QString error;
        PgCluster *cluster = PgCluster::shared(&error);
        if (!cluster) {
            qWarning("no server: %s", qPrintable(error));
            return false;
        }
        server_ = cluster->freshDatabase();
        PgEngine::mount(inst_.dataRoot(), server_);
        // The previous value is kept so the destructor can put it back once this fixture ends.
        testServer_ = qgetenv("REMETIX_TEST_SERVER");
        qputenv("REMETIX_TEST_SERVER", server_.toUtf8());
        qputenv("REMETIX_TEST_MOUNT", inst_.dataRoot().toUtf8());
    }
    if (!inst_.initData())
        return false;
    Session::reset();
    SessionValues &s = Session::values();
    s.ExeDir = inst_.exeDir();
    s.ProgramDir = inst_.dataRoot();
    // Company and central are both code 1 with one directory, so company tables and central tables
    // are the same files.
    s.CompanyCode = s.CentralCode = 1;
    s.CompanyDir = s.CentralDir = centralDir();
    QDir().mkpath(centralDir());
    DataDictionary dictionary;
    GlobalStructure structure(dictionary, inst_.dataRoot());
    // The checks short-circuit: if the dictionary does not open, the structures are never checked
    // and start returns false.
    return structure.openDictionary() && structure.openVerifiedStructures()
        && structure.checkCompanyTables(centralDir(), centralDir());
}

QByteArray ClientFixture::config() const
{
    // Lines end in CRLF; SERVIDOR is added only when start made a database, so the file run's
    // section holds LOCAL alone.
    QByteArray bytes = "[BD]\r\nLOCAL=" + inst_.dataRoot().toUtf8() + "\r\n";
    if (!server_.isEmpty())
        bytes += "SERVIDOR=" + server_.toUtf8() + "\r\n";
    return bytes;
}

ClientRecord ClientFixture::record(const QList<QPair<QString, QString>> &fields)
{
    ClientRecord r;
    for (const auto &[name, value] : fields)
        r.set(name, value);
    r.normalise();
    return r;
}

QVariant ClientFixture::stored(const QString &table, const QString &keyField, const QVariant &key, const QString &field) const
{
    return StoredRows::value(centralDir(), table, keyField, key, field);
}

int ClientFixture::count(const QString &table) const { return StoredRows::count(centralDir(), table); }
