/*
 * Fills the client register's address boxes from a postal entry. Boxes the entry has nothing for
 * keep their typed values, and each text is fitted to its client field's length in capitals.
 */
#include "postal/AddressTransfer.h"

#include "clients/ClientFields.h"

#include <QStringList>

namespace AddressTransfer {

namespace {

// The text as the client field's box takes it.
QString forBox(const char *field, const QString &text)
{
    const ClientFields::Field *f = ClientFields::find(QString::fromLatin1(field));
    const QString upper = text.trimmed().toUpper();
    // An unknown field, or one without a positive length, leaves the trimmed capital text uncut.
    return f && f->length > 0 ? upper.left(f->length) : upper;
}

} // namespace

ClientAddress apply(const PostalEntry &entry, const ClientAddress &boxes)
{
    ClientAddress out = boxes;
    const QString cep = PostalCode::formatted(entry.cep);
    if (!cep.isEmpty())
        out.cep = cep;
    QStringList parts;
    for (const QString &part : {entry.tipo, entry.titulo, entry.desc})
        if (!part.trimmed().isEmpty())
            parts << part.simplified();
    if (!parts.isEmpty())
        out.street = forBox("end_cli", parts.join(QLatin1Char(' ')));
    // The district is replaced only when the entry has a street or names a district, so a bare
    // city code keeps the typed district.
    if (!parts.isEmpty() || !entry.bai.trimmed().isEmpty())
        out.district = forBox("bai_cli", entry.bai);
    out.city = forBox("cid_cli", entry.cid);
    out.state = forBox("uf_cli", entry.uf);
    return out;
}

} // namespace AddressTransfer
