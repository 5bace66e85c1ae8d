#pragma once

#include "clients/ClientRecord.h"
#include "clients/ClientStore.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class Table;

// The client register's checks and writes apart from its widgets: the checks
// run when a box is left, the validation before a save and the save itself
// through ClientStore. Messages go through the message service; a refusal
// names the box the cursor belongs in. Every search for another client with
// a value runs over the whole client table, whatever the grid shows.
class ClientRules
{
public:
    // centralDir: where the client tables live; suppliers and interest
    // tables are reached through the cursors given.
    ClientRules(const QString &centralDir, Table &suppliers, Table &interest);
    ~ClientRules();

    ClientStore &store() { return *store_; }

    // What the boxes hold: the record (masked values in their stored form),
    // the typed code and the codes chosen behind the look-up boxes.
    struct Form
    {
        ClientRecord record;
        QString code;        // the code box as typed
        int interest = 0;    // jur_cli
        int supplier = 0;    // for_cli chosen in the supplier box
        bool newSupplier = false; // "Cad. Fornec." ticked while inserting
        // The sibling programs' flags the window carries ("Vis_cli", and
        // "Uni_cli" while its box can be ticked): "S"/"N".
        QVariantMap carried;
    };

    // How the register works: the working company's flags and the tabs shown.
    struct Setting
    {
        bool automaticCodes = false;
        bool supplierLink = false;
        bool complementShown = false;
    };

    struct Refusal
    {
        QString box; // object name of the box to focus; empty: none
        bool refused = false;
        explicit operator bool() const { return refused; }
    };

    struct Found
    {
        int code = 0;
        QString name;
    };

    // --- Leaving a box with Enter or Tab; false keeps the cursor there.
    // editing: the client being changed, 0 while inserting.
    bool checkCode(const QString &text);
    bool checkInternalCode(const QString &text, int editing);
    // The trade name proposed for a name: its first word.
    static QString tradeNameFor(const QString &name);
    enum class Cnpj { Empty, Valid, Invalid };
    Cnpj checkCnpj(const QString &stored, int editing);
    bool checkCpf(const QString &stored, int editing);
    void checkStateRegistration(const QString &text, int editing);
    // A date box ("dd/mm/yyyy", empty when blank).
    static bool checkDate(const QString &stored);
    // The interest table the text names (code 0 for an empty text); nothing
    // when none was found or chosen (the user has been told).
    std::optional<Found> interest(const QString &text);
    // The supplier the text names (code 0 for an empty text); nothing when
    // none was found or it is linked to another client (the user has been told).
    std::optional<Found> supplier(const QString &text, int editing);
    QString interestName(int code);
    QString supplierName(int code);
    // Leaving the situation box: the code listed in TbSitua.
    void registerSituation(const QString &situation);

    // --- "&Ok": the checks before a save, in order (warnings let it go on).
    Refusal validate(Form &form, int editing, const Setting &setting);

    // The writes. Insert: code receives the client written.
    enum class Saved { Written, Stopped, Reload, Cancel };
    Saved insert(const Form &form, const Setting &setting, int *code);
    // Change of client code, whose stored values were loaded; Reload: the
    // form must be loaded again (the user has been told why).
    Saved change(const Form &form, int code, const QVariantMap &loaded, const Setting &setting);
    // Deletes the client and its TbCli2 row together; false when nothing
    // was deleted (the user has been told).
    bool remove(int code);

    // The claim of a change or delete on the current record (ass_opr).
    // claim asks first when another operator holds the record; a reload
    // chosen there takes it over (the caller loads the stored values).
    static bool claim(Table &clients);
    // Writes this operator's stamp on the current record without asking.
    static bool stamp(Table &clients);
    static void releaseClaim(Table &clients);

private:
    ClientStore::Other duplicate(const QString &field, const QString &value, int editing, const QString &progress);
    void supplierTaken(int code, const QString &name);
    bool tellRefused(const ClientStore::Outcome &outcome);

    std::unique_ptr<ClientStore> store_;
    Table &suppliers_;
    Table &interest_;
};
