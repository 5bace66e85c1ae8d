/*
 * Holds the company register's text boxes as one constant table, in the order the window lays them
 * out, and the lookups over it. Each row joins a box name to its TbEmp column, its text conversion
 * kind, its length or mask, its leave check and its place on a page. A row fills exactly one of
 * the two form pointers: Kind::Accountant, Level and Company rows use the code pointer, and all
 * other rows use the text pointer. The window walks the table through begin, end or all(), finds
 * single rows by name, and asks maskOf for the input mask of a masked row.
 */
#include "companies_ui/CompanyBoxes.h"

#include "ui/MaskedText.h"

#include <cstring>
#include <iterator>

namespace CompanyBoxes {

namespace {

using F = CompanyForm;
// Short aliases that keep each table row on one line. Row and col count grid places inside the
// page named here.
constexpr auto H = Page::Header;
constexpr auto P1 = Page::Ficha;
constexpr auto P2 = Page::Complemento;

// clang-format off
const Box kBoxes[] = {
//   name               column     kind              len upper  mask        check               text                  code            insertOnly page row col span label
    {"Ed_Codigo",       "cod_emp", Kind::Code,         3, false, Mask::None, Check::NewCode,    &F::code,             nullptr,        true,  H,  0, 0, 1, "Código"},
    {"Ed_Nome",         "nom_emp", Kind::Text,        80, true,  Mask::None, Check::None,       &F::name,             nullptr,        false, H,  0, 1, 1, "Nome"},
    {"Ed_End",          "end_emp", Kind::Text,        35, false, Mask::None, Check::None,       &F::street,           nullptr,        false, P1, 0, 0, 3, "Endereço"},
    {"Ed_Num",          "nro_emp", Kind::Text,         7, false, Mask::None, Check::None,       &F::number,           nullptr,        false, P1, 0, 2, 1, "Número"},
    {"Ed_Comp",         "com_emp", Kind::Text,        15, false, Mask::None, Check::None,       &F::complement,       nullptr,        false, P1, 1, 0, 1, "Complemento"},
    {"Ed_Bairro",       "bai_emp", Kind::Text,        20, false, Mask::None, Check::None,       &F::district,         nullptr,        false, P1, 1, 1, 1, "Bairro"},
    {"Ed_Cep",          "cep_emp", Kind::Text,         0, false, Mask::Cep,  Check::None,       &F::postalCode,       nullptr,        false, P1, 1, 2, 1, "CEP"},
    {"Ed_Cidade",       "cid_emp", Kind::Text,        30, true,  Mask::None, Check::None,       &F::city,             nullptr,        false, P1, 2, 0, 3, "Cidade"},
    {"Ed_Uf",           "uf_emp",  Kind::Text,         2, true,  Mask::None, Check::None,       &F::state,            nullptr,        false, P1, 2, 2, 1, "UF"},
    {"Ed_Fone",         "fon_emp", Kind::Text,        20, false, Mask::None, Check::None,       &F::phone,            nullptr,        false, P1, 3, 0, 1, "Telefone"},
    {"Ed_Fax",          "fax_emp", Kind::Text,        20, false, Mask::None, Check::None,       &F::fax,              nullptr,        false, P1, 3, 1, 1, "FAX"},
    {"Ed_Cgc",          "cgc_emp", Kind::Text,         0, false, Mask::Cnpj, Check::Cnpj,       &F::cnpj,             nullptr,        false, P1, 4, 0, 1, "CNPJ"},
    {"Ed_Cpf",          "cpf_emp", Kind::Text,         0, false, Mask::Cpf,  Check::Cpf,        &F::cpf,              nullptr,        false, P1, 4, 1, 1, "CPF"},
    {"Ed_Insc",         "ine_emp", Kind::Text,        18, false, Mask::None, Check::None,       &F::stateRegistration, nullptr,       false, P1, 5, 0, 1, "Insc. Estadual"},
    {"Ed_InsM",         "inm_emp", Kind::Text,        18, false, Mask::None, Check::None,       &F::cityRegistration, nullptr,        false, P1, 5, 1, 1, "Insc. Municipal"},
    {"Ed_Cei",          "cei_emp", Kind::Text,        15, false, Mask::None, Check::None,       &F::cei,              nullptr,        false, P1, 5, 2, 1, "CEI"},
    {"Ed_Cae",          "cae_emp", Kind::Text,         9, false, Mask::None, Check::None,       &F::cae,              nullptr,        false, P1, 6, 0, 1, "CAE"},
    {"Ed_Reg",          "rjc_emp", Kind::Text,        15, false, Mask::None, Check::None,       &F::registry,         nullptr,        false, P1, 6, 1, 1, "Registro na Junta"},
    {"Ed_DataJunta",    "djc_emp", Kind::Date,         0, false, Mask::Date, Check::None,       &F::registryDate,     nullptr,        false, P1, 6, 2, 1, "Data do registro"},
    {"Ed_Rep",          "rep_emp", Kind::Text,        30, true,  Mask::None, Check::None,       &F::representative,   nullptr,        false, P1, 7, 0, 1, "Representante"},
    {"Ed_CPFRep",       "cre_emp", Kind::Text,         0, false, Mask::Cpf,  Check::Cpf,        &F::representativeCpf, nullptr,       false, P1, 7, 1, 1, "CPF do representante"},
    {"Ed_Cargo",        "car_emp", Kind::Text,        25, false, Mask::None, Check::None,       &F::position,         nullptr,        false, P1, 7, 2, 1, "Cargo"},
    // row 8: the signer's qualification
    {"Ed_Site",         "sit_emp", Kind::Text,        40, false, Mask::None, Check::None,       &F::site,             nullptr,        false, P1, 9, 0, 1, "Site"},
    {"Ed_Mail",         "ema_emp", Kind::Text,        40, false, Mask::None, Check::None,       &F::email,            nullptr,        false, P1, 9, 1, 3, "E-mail"},
    {"Ed_Contabilista", "ctd_emp", Kind::Accountant,  40, false, Mask::None, Check::Accountant, nullptr,              &F::accountant, false, P1, 10, 0, 1, "Contabilista"},
    {"Ed_Nivel",        "niv_emp", Kind::Level,        3, false, Mask::None, Check::Level,      nullptr,              &F::level,      false, P1, 10, 1, 1, "Nível mínimo para acesso"},
    {"Ed_Matriz",       "mat_emp", Kind::Company,     50, true,  Mask::None, Check::HeadOffice, nullptr,              &F::headOffice, false, P1, 11, 0, 1, "Matriz"},
    {"Ed_Central",      "cen_emp", Kind::Company,     50, true,  Mask::None, Check::Central,    nullptr,              &F::central,    false, P1, 11, 1, 3, "Empresa central"},
    // rows 0-2, column 0: modality, ISSQN and IPI
    {"Ed_AliqICMS",     "icm_emp", Kind::Rate,         8, false, Mask::None, Check::None,       &F::icms,             nullptr,        false, P2, 0, 1, 1, "Alíquota de ICMS"},
    {"Ed_AliqISSQN",    "iss_emp", Kind::Rate,         4, false, Mask::None, Check::None,       &F::issqnRate,        nullptr,        false, P2, 1, 1, 1, "Alíquota de ISSQN"},
    {"Ed_IniAtividade", "iat_emp", Kind::Date,         0, false, Mask::Date, Check::None,       &F::startDate,        nullptr,        false, P2, 2, 1, 1, "Início das atividades"},
};
// clang-format on

} // namespace

// The table's first and one-past-last rows, in declaration order. CompanyBoxes::All wraps these
// two so a range-for visits the rows in layout order.
const Box *begin() { return std::begin(kBoxes); }
const Box *end() { return std::end(kBoxes); }

// Linear scan by exact, case-sensitive name, comparing C strings with strcmp.
const Box *find(const char *name)
{
    // If two rows had the same name, the earlier row would always be returned.
    for (const Box &b : kBoxes)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    // An unknown name gives null, and callers must check for it before using the result.
    return nullptr;
}

// Maps the row's Mask value to MaskedText's notation. Every row with length 0 in the table has a
// mask other than None, so that row's size comes from here; for example, Ed_Cgc with Mask::Cnpj
// gets MaskedText::cnpj().
QString maskOf(const Box &b)
{
    switch (b.mask) {
    case Mask::Cep:
        return MaskedText::cep();
    case Mask::Cnpj:
        return MaskedText::cnpj();
    case Mask::Cpf:
        return MaskedText::cpf();
    case Mask::Date:
        return MaskedText::date();
    // Mask::None leaves the switch and returns an empty QString, meaning the box has no mask.
    case Mask::None:
        break;
    }
    return {};
}

} // namespace CompanyBoxes
