#pragma once

#include "storage/SharedServices.h"

class PgConnection;
class PgEngine;

// The server's markers, semaphores and documents (see SharedServices). They
// live in tables of a schema of their own, "remetix#servicos", which no
// folder's name can give (see PgNames), made on first need; a hold is a
// session advisory lock of one 64-bit key (serviceKey), a space apart from
// the record locks' two 32-bit keys, which the server drops with the
// connection that holds it. Markers in PgMarkers.cpp, semaphores in
// PgSemaphores.cpp, documents in PgDocuments.cpp.
class PgServices final : public SharedServices
{
public:
    explicit PgServices(PgEngine &engine) : engine_(engine) {}

    MarkerState markerState(const QString &dir, const QString &name) override;
    Claim claimMarker(const QString &dir, const QString &name, std::unique_ptr<MarkerHold> &hold) override;
    bool removeStaleMarker(const QString &dir, const QString &name) override;

    Take takeSemaphore(const QString &dir, const QString &name, int operatorCode, int *holder) override;
    bool releaseSemaphore(const QString &dir, const QString &name) override;

    std::optional<QByteArray> readDocument(const QString &dir, const QString &name) override;
    void writeDocument(const QString &dir, const QString &name, const QByteArray &bytes) override;
    void appendDocument(const QString &dir, const QString &name, const QByteArray &bytes) override;
    bool removeDocument(const QString &dir, const QString &name) override;

    static const QString &schema();
    // Makes "remetix#servicos".<table> by ddl (its columns and constraints,
    // between the parentheses of CREATE TABLE) unless it exists, under an
    // advisory lock of the transaction, so two computers making it at once
    // do not collide. Returns the table's qualified, quoted name.
    static QString ensureTable(PgConnection &connection, const QString &table, const QString &ddl);
    // The advisory lock key of a service's entry: kind ("marcador",
    // "semaforo"...), the entry's folder below the data root and its name
    // (folded to capitals, as file names are found whatever their case).
    static qint64 serviceKey(const QString &kind, const QString &folder, const QString &name);

    PgEngine &engine() const { return engine_; }

    // In PgCopies.cpp.
    Presence holdPresence(const QString &dir, std::unique_ptr<CopyHold> &hold, QString *error) override;
    int closeGate(const QString &dir, std::unique_ptr<CopyHold> &hold, QString *error) override;

    // In PgDocuments.cpp: the documents of the folder whose schema is
    // schema go, on connection (inside its transaction), as a folder's files
    // go with it when its tables are removed.
    static void removeFolderDocuments(PgConnection &connection, const QString &schema);

private:
    PgEngine &engine_;
};
