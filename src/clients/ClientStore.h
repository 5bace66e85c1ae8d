#pragma once

#include "clients/ClientRecord.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

// The writes of a client register (the tables TbCli, TbCli2, TbSitua and
// TbFor of one central directory, on either engine). Each operation checks
// and writes inside one write transaction over the four tables together,
// under the "TbCli" and "TbSitua" semaphores while locking is on, so two
// computers never take the same code, internal code, supplier or situation
// row, and a killed process leaves either the whole client or nothing of it. A unique index on cod_cli backs
// this up. Engine failures throw DbError; nothing of the operation is then
// written.
class ClientStore
{
    struct Impl;

public:
    explicit ClientStore(const QString &centralDir);
    ~ClientStore();
    ClientStore(const ClientStore &) = delete;
    ClientStore &operator=(const ClientStore &) = delete;

    struct Options
    {
        bool complement = true; // write TbCli2's fields (else an existing row is kept, a missing one made empty)
        // for_cli is written from supplier; else from the record's for_cli when it
        // gives one (an import), else 0 on insert and kept on change.
        bool supplierLink = false;
        int supplier = 0;
        bool newSupplier = false; // insert: append a supplier made from the client; for_cli takes its code
        // Columns the sibling programs own that the register carries ("Vis_cli",
        // "Uni_cli"), as "S"/"N": written as given, where the file has them.
        QVariantMap carried;
    };

    enum class Result {
        Written,
        Busy,              // a semaphore was not granted (the user has been told)
        CodeInvalid,       // a typed code below 1 or above 8 digits
        CodeTaken,         // "Código de cliente já existe!"
        InternalCodeTaken, // "Código Interno de cliente já existe!"
        SupplierTaken,     // otherCode/otherName hold the client it is linked to
        SupplierMissing,   // "Fornecedor não encontrado!": no such supplier in TbFor
        NotFound,          // change/delete: the client is gone
        ChangedMeanwhile,  // change: the row no longer holds what was loaded
    };
    struct Outcome
    {
        Result result = Result::Written;
        int code = 0; // the client written
        int otherCode = 0;
        QString otherName;
    };

    // A new client: code 0 takes the highest cod_cli of the whole table plus
    // one (1 on an empty table). The record must have passed check(). Writes
    // the TbCli row (edr_cli composed, lcu_cli 0, ven_cli 0, cct_cli empty),
    // its TbCli2 row (always), and the situation row when TbSitua lacks it.
    Outcome insert(const ClientRecord &record, int code, const Options &options);

    // Many new clients in one transaction under one lock; each
    // record gets its own outcome, and a refused record writes nothing of its
    // own. progress, when given, is told the count done after each record.
    // typedCodes: each record's cod_cli is its code (an empty one takes the
    // next); else codes are automatic.
    QList<Outcome> insertBatch(const QList<ClientRecord> &records, bool typedCodes, const Options &options,
                               const std::function<void(int done)> &progress = {});

    // New clients written one at a time inside one transaction under one
    // lock (an import streams its rows through it, holding none of them):
    // each add() checks and writes one client and answers at once; commit()
    // makes them durable together; a batch dropped uncommitted (or whose
    // add() or commit() threw) leaves nothing of any of them.
    class Batch
    {
    public:
        ~Batch();
        // false: a semaphore was not granted; every add() then answers Busy.
        bool begun() const;
        Outcome add(const ClientRecord &record, const Options &options);
        void commit();

    private:
        friend class ClientStore;
        struct State;
        Batch(Impl &store, bool typedCodes);
        std::unique_ptr<State> s_;
    };
    // typedCodes: each record's cod_cli is its code (empty: the next one).
    std::unique_ptr<Batch> beginBatch(bool typedCodes);

    // The values of the client's own fields as stored (the form a change
    // starts from); empty when the client does not exist.
    QVariantMap snapshot(int code);

    // Change of client code: refused with ChangedMeanwhile (nothing written)
    // when the row no longer holds loaded, because another computer saved it
    // meanwhile. Writes the client's own fields and edr_cli; lcu_cli,
    // ven_cli, cct_cli and the sibling programs' columns stay as stored.
    Outcome change(int code, const ClientRecord &record, const QVariantMap &loaded, const Options &options);

    // The client row, its TbCli2 row and its rows in the sibling tables given
    // (table name in the same directory -> its client column), all or none.
    // NotFound when the client is gone. A sibling table whose file is missing
    // is skipped; one without the column named throws DbError.
    Result remove(int code, const QList<QPair<QString, QString>> &siblings = {});

    // Another client than except whose field equals value (text trimmed):
    // its code and name; code 0 when none. Searches the whole table.
    struct Other
    {
        int code = 0;
        QString name;
    };
    Other otherWith(const QString &field, const QVariant &value, int except = 0);

    // The situation code in TbSitua (type "C") when it is missing.
    Result registerSituation(const QString &situation);

    // The highest cod_cli plus one (1 on an empty table), outside any
    // transaction: for showing only.
    int nextCode();

private:
    std::unique_ptr<Impl> d_;
};
