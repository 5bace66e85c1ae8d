#pragma once

class QMdiArea;
class QString;
class Table;
class TFPreview;

// The printed lists of the operators and of the password levels, in the
// report preview.
namespace OperatorListings {

// Every operator of operators, in its current order.
TFPreview *fListagem_Opr(Table &operators, QMdiArea *area);
// Every level's rights by module; "Não há níveis para listar!" and no
// preview when there is none.
TFPreview *fListagem_Niv(const QString &tabelasDir, QMdiArea *area);

} // namespace OperatorListings
