/*
 * Turns an import's report into the Portuguese sentence the person sees. failure gives the reason
 * nothing was imported for each status, and summary counts the clients taken and refused.
 */
#include "clients/ImportTexts.h"

namespace ImportTexts {

QString failure(const ClientImport::Report &report, const QString &file)
{
    using S = ClientImport::Status;
    switch (report.status) {
    case S::Read: return {};
    case S::Unreadable: return QStringLiteral("Não foi possível ler %1: %2").arg(file, report.detail);
    case S::NoHeader: return QStringLiteral("%1 não tem a linha de cabeçalho com os nomes dos campos.").arg(file);
    case S::UnknownColumn: return QStringLiteral("Coluna desconhecida ou repetida no cabeçalho: %1").arg(report.detail);
    // Here detail already holds the whole sentence, so only the closing " Nada foi importado." is
    // added.
    case S::NotForCompany: return report.detail + QStringLiteral(" Nada foi importado.");
    case S::NoRows: return QStringLiteral("%1 não tem linhas de clientes.").arg(file);
    case S::UnclosedQuote:
        return QStringLiteral("Aspas não fechadas em %1: o campo que começa na linha %2 não termina. Nada foi importado.")
            .arg(file)
            .arg(report.line);
    case S::Failed: return QStringLiteral("Importação interrompida, nada foi importado: %1").arg(report.detail);
    case S::Cancelled: return QStringLiteral("Importação cancelada, nada foi importado.");
    }
    // Reached only for a status value that no case names; it gives the same empty text as Read.
    return {};
}

QString summary(const ClientImport::Report &report, bool checkOnly)
{
    // A check writes nothing, so the accepted count is worked out as rows minus refused: 120 rows
    // with 5 refused reads "115 clientes seriam importados, 5 recusados". After a real import, the
    // imported count is shown as reported.
    if (checkOnly)
        return QStringLiteral("%1 clientes seriam importados, %2 recusados. Nada foi gravado.")
            .arg(report.rows - report.refused)
            .arg(report.refused);
    return QStringLiteral("%1 clientes importados, %2 recusados").arg(report.imported).arg(report.refused);
}

} // namespace ImportTexts
