#pragma once

#include <QString>

class TTabPadroes;
class Table;

// What the operator register's boxes hold, as typed.
struct OperatorForm
{
    QString level;
    QString name;
    QString password; // as typed; stored transformed
    QString department;
    QString phone;
    QString birth; // "dd/MM/yyyy", empty when blank
};

// The operator register's checks and writes over TbOpr, apart from its
// widgets. An operator is known by his code, never by his name. Messages go
// through the message service; a refusal names the box the cursor belongs in.
class OperatorRules
{
public:
    explicit OperatorRules(TTabPadroes &global);

    struct Outcome
    {
        enum Kind { Written, Refused, Reloaded, Cancelled } kind = Cancelled;
        QString box; // object name of the box to focus when refused
        int code = 0; // the operator written
    };

    // The buttons' level rules; false when refused (the user has been told).
    bool mayInsert();
    bool mayChange(int code);
    bool mayDelete();

    // The password box left with Enter: no other operator (except: the one
    // being changed, 0 when inserting) has the name, whatever his password.
    bool nameFree(const QString &name, int except);
    // The level box left with Enter: a level that may be saved.
    bool levelAccepted(const QString &text);

    // "&Ok": the checks before any write, in order.
    Outcome validate(const OperatorForm &form);
    // The new operator's record, with the template operator's fields (the
    // first record of operators in its current order).
    Outcome insert(const OperatorForm &form, Table &operators);
    // Change of the operator with code; when he is the session's operator
    // the session takes the new name, password and level.
    Outcome change(const OperatorForm &form, int code, Table &operators);

    // Record claims of the change and delete (ass_opr).
    bool claim(Table &operators);
    void releaseClaim(Table &operators);

    // The refusals of the delete before its questions: the operator logged
    // in somewhere, the last operator of level 0.
    bool deletable(int code);
    // The delete after the questions; true when the operator is gone.
    bool remove(int code, Table &operators);

private:
    bool inUse(int code);
    QString levelRefusal(const QString &text);

    TTabPadroes &g_;
};

// The texts shared with the tests.
namespace OperatorTexts {
inline const char *const lastSupervisorDelete = "Este é o único operador de nível 0. Exclusão impossível!";
inline const char *const lastSupervisorLevel = "Este é o único operador de nível 0. O nível dele não pode ser alterado!";
} // namespace OperatorTexts
