/*
 * Feeds a label run the clients of an open selection query. The row count is asked of the counter
 * only on the first count() and then kept. next() copies one row and moves the query on. Any
 * DbError tells the user, sets failed_ and makes every later next() return false.
 */
#include "labels/LabelQuerySource.h"

#include "core/Messages.h"
#include "storage/DbError.h"
#include "storage/Query.h"

void LabelQuerySource::fail(const QString &engineMessage)
{
    Messages::error(QStringLiteral("Não foi possível ler os clientes:\r\n") + engineMessage);
    failed_ = true;
}

int LabelQuerySource::count()
{
    if (count_ < 0) {
        try {
            // A failed count is kept as 0, so the counter is not tried again and progress treats
            // the run as empty.
            count_ = counter_();
        } catch (const DbError &e) {
            fail(e.message());
            count_ = 0;
        }
    }
    return count_;
}

// The statement's columns, in its order: code, name, street, number,
// complement, city, state, postal code, contact, district.
bool LabelQuerySource::next(LabelClient *c)
{
    if (failed_ || query_.eof())
        return false;
    const auto text = [this](int column) { return query_.text(column); };
    // Column 0, the code, is read by nothing here; a label has no field for it.
    c->nom_cli = text(1);
    c->end_cli = text(2);
    c->num_cli = text(3);
    c->com_cli = text(4);
    c->cid_cli = text(5);
    c->uf_cli = text(6);
    c->cep_cli = text(7);
    c->con_cli = text(8);
    c->bai_cli = text(9);
    try {
        query_.next();
    } catch (const DbError &e) {
        fail(e.message());
        return false;
    }
    return true;
}
