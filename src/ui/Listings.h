#pragma once

class QMdiArea;
class Table;
class TFPreview;

// The registers' printed lists, shown in the report preview.
namespace Listings {

// The company list over TbEmp: "Não há empresas para listar!" and no
// preview when there is no company.
TFPreview *fListagem_Emp(Table &companies, QMdiArea *area);

// The client list over TbCli in the grid's order and view: code, name,
// complete address, city and state, postal code, telephone; "Não há
// clientes para listar!" and no preview when there is none.
TFPreview *fListagem_Cli(Table &clients, QMdiArea *area);

} // namespace Listings
