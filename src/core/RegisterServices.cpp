/*
 * Supplies do-nothing fallbacks for the selection-list and locate-window seams, and the
 * code-or-name look-up shared by the interest and supplier registers. lookup first locates
 * directly, by name when Kernix::EString(text) holds and otherwise by the text as an integer code.
 * On a miss it opens the selection list over code and name and locates the first key chosen.
 */
#include "core/RegisterServices.h"

#include "core/UniKernix.h"
#include "storage/Table.h"

namespace {

class NoSelection : public SelectionDialog
{
public:
    // With this fallback a missed direct locate makes lookup return false.
    QVariantList select(const QString &, Table &, const QStringList &, const QStringList &, bool, const QString &) override
    {
        return {};
    }
};

class NoLocate : public LocateWindow
{
public:
    void locate(const QString &, Table &, const QString &) override {}
};

bool lookup(Table &table, const QString &text, const QString &codeField, const QString &nameField, bool partial,
            const QString &caption)
{
    const bool byName = Kernix::EString(text);
    LocateOptions options;
    options.partialKey = partial;
    // A text such as " 12 " is trimmed and searched as code 12; a non-numeric text reaching this
    // branch searches code 0. The partial option applies only to the name search.
    if (byName ? table.locate(nameField, {text}, options) : table.locate(codeField, {text.trimmed().toInt()}))
        return true;
    const QVariantList chosen = Seam<SelectionDialog>::get().select(
        caption, table, {codeField, nameField}, {QStringLiteral("Código"), QStringLiteral("Descrição")}, false, codeField);
    // The list is asked for a single record, so only the first returned key is located.
    return !chosen.isEmpty() && table.locate(codeField, {chosen.first()});
}

} // namespace

template <>
SelectionDialog &Seam<SelectionDialog>::fallback()
{
    static NoSelection none;
    return none;
}

template <>
LocateWindow &Seam<LocateWindow>::fallback()
{
    static NoLocate none;
    return none;
}

namespace RegisterServices {

bool lookupInterest(Table &interest, const QString &text)
{
    return lookup(interest, text, QStringLiteral("cod_jur"), QStringLiteral("nom_jur"), true,
                  QStringLiteral("Seleção de Tabela de Juros"));
}

bool lookupSupplier(Table &suppliers, const QString &text)
{
    return lookup(suppliers, text, QStringLiteral("cod_for"), QStringLiteral("nom_for"), false,
                  QStringLiteral("Pesquisa de Fornecedores"));
}

} // namespace RegisterServices
