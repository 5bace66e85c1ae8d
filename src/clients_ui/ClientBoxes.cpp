/*
 * Holds the one constant table that describes the client register's boxes, and the lookups over
 * it. begin and end expose the rows in cursor order, find picks a row by its control name, and
 * maskOf turns a row's mask kind into MaskedText's notation. The rows have static storage, so
 * every pointer these functions return stays valid for the life of the program. Each row gives the
 * control, the client field, the kind, the typed length, the letter case, the mask, the check run
 * on leaving, and the page with its grid place and label. The window reads all of these to build,
 * fill and read its controls.
 */
#include "clients_ui/ClientBoxes.h"

#include "ui/MaskedText.h"

#include <cstring>
#include <iterator>

namespace ClientBoxes {

namespace {

// The one- and two-letter aliases keep each row of the table on one aligned line. H, P1 and P2 are
// the header, "Ficha" and "Complemento" pages, and Up, As and Lo are the letter cases.
constexpr auto H = Page::Header;
constexpr auto P1 = Page::Ficha;
constexpr auto P2 = Page::Complemento;
constexpr auto Up = Letters::Upper;
constexpr auto As = Letters::AsTyped;
constexpr auto Lo = Letters::Lower;
// In the table, a length of 0 leaves the limit to the mask (CNPJ, CPF, CEP, dates) or to the kind.
// Cb_Fornecedor is the only row without a field. Only Ed_Aniv and the ten Campo rows name their
// caption, because the window looks those labels up by name to retitle them.
constexpr auto NoMask = Mask::None;

// clang-format off
const Box kBoxes[] = {
//   name                  field      kind              len letters mask        check                     page row col span label
    {"Ed_Codigo",          "cod_cli", Kind::Code,         8, As, NoMask,      Check::Code,              H,  0, 0, 1, "Código"},
    {"Ed_CodInterno",      "cdi_cli", Kind::Text,        20, Up, NoMask,      Check::InternalCode,      H,  0, 1, 1, "Código Interno"},
    {"Ed_Nome",            "nom_cli", Kind::Text,        60, Up, NoMask,      Check::Name,              H,  0, 2, 2, "Nome"},
    {"Ed_Fan",             "fan_cli", Kind::Text,        20, Up, NoMask,      Check::None,              P1, 0, 0, 1, "Nome Fantasia"},
    {"Ed_cgc",             "cgc_cli", Kind::Text,         0, As, Mask::Cnpj,  Check::Cnpj,              P1, 0, 1, 1, "C.N.P.J."},
    {"Ed_Cpf",             "cpf_cli", Kind::Text,         0, As, Mask::Cpf,   Check::Cpf,               P1, 0, 2, 1, "CPF"},
    {"Ed_Insc",            "ins_cli", Kind::Text,        18, Up, NoMask,      Check::StateRegistration, P1, 0, 3, 1, "Inscrição Estadual"},
    {"Ed_InscMun",         "imu_cli", Kind::Text,        18, Up, NoMask,      Check::None,              P1, 1, 0, 1, "Inscrição Municipal"},
    {"Ed_end",             "end_cli", Kind::Text,        60, Up, NoMask,      Check::None,              P1, 1, 1, 2, "Endereço"},
    {"Ed_Num",             "num_cli", Kind::Text,         8, Up, NoMask,      Check::None,              P1, 1, 3, 1, "Número"},
    {"Ed_Com",             "com_cli", Kind::Text,        15, Up, NoMask,      Check::None,              P1, 2, 0, 1, "Complemento"},
    {"Ed_Bairro",          "bai_cli", Kind::Text,        20, Up, NoMask,      Check::None,              P1, 2, 1, 1, "Bairro"},
    {"Ed_Cid",             "cid_cli", Kind::Text,       100, Up, NoMask,      Check::None,              P1, 2, 2, 1, "Cidade"},
    {"Ed_Uf",              "uf_cli",  Kind::Text,         2, Up, NoMask,      Check::None,              P1, 2, 3, 1, "UF"},
    {"Ed_Cep",             "cep_cli", Kind::Text,         0, As, Mask::Cep,   Check::None,              P1, 3, 0, 1, "CEP"},
    {"Cb_Paises",          "pai_cli", Kind::Country,     40, Up, NoMask,      Check::None,              P1, 3, 1, 1, "País"},
    {"Ed_Cont",            "con_cli", Kind::Text,        20, As, NoMask,      Check::None,              P1, 3, 2, 1, "Contato"},
    {"Ed_Fone",            "tel_cli", Kind::Text,        20, As, NoMask,      Check::None,              P1, 3, 3, 1, "Telefone"},
    {"Ed_Fone2",           "te2_cli", Kind::Text,        20, As, NoMask,      Check::None,              P1, 4, 0, 1, "Telefone 2"},
    {"Ed_Celular",         "cel_cli", Kind::Text,        20, As, NoMask,      Check::None,              P1, 4, 1, 1, "Celular"},
    {"Ed_Celular2",        "ce2_cli", Kind::Text,        20, As, NoMask,      Check::None,              P1, 4, 2, 1, "Celular 2"},
    {"Ed_Fax",             "fax_cli", Kind::Text,        20, As, NoMask,      Check::None,              P1, 4, 3, 1, "Fax"},
    {"Ed_Sac",             "sac_cli", Kind::Text,        40, As, NoMask,      Check::None,              P1, 5, 0, 1, "Sacador"},
    {"Ed_Ema",             "ema_cli", Kind::Text,        80, Lo, NoMask,      Check::None,              P1, 5, 1, 1, "E-mail"},
    {"Ed_Ema2",            "em2_cli", Kind::Text,        80, Lo, NoMask,      Check::None,              P1, 5, 2, 2, "E-mail 2"},
    {"Ed_Rota",            "rot_cli", Kind::Text,         5, As, NoMask,      Check::None,              P1, 6, 0, 1, "Rota"},
    {"Ed_RotaA",           "roa_cli", Kind::Text,         5, As, NoMask,      Check::None,              P1, 6, 1, 1, "Rota A"},
    {"Ed_RotaB",           "rob_cli", Kind::Text,         5, As, NoMask,      Check::None,              P1, 6, 2, 1, "Rota B"},
    {"Ed_Sit",             "sit_cli", Kind::Text,         1, Up, NoMask,      Check::None,              P1, 6, 3, 1, "Situação"},
    {"Ed_Jur",             "jur_cli", Kind::Interest,    40, Up, NoMask,      Check::Interest,          P1, 7, 0, 1, "Tabela de Juros"},
    {"Ed_LimiteCredito",   "lcm_cli", Kind::Number,      16, As, NoMask,      Check::None,              P1, 7, 1, 1, "Limite de Crédito"},
    {"Ed_LimiteUtilizado", "lcu_cli", Kind::Display,      0, As, NoMask,      Check::None,              P1, 7, 2, 1, "Limite Utilizado"},
    {"Ed_Preco",           "col_cli", Kind::Price,        0, As, NoMask,      Check::None,              P1, 7, 3, 1, "Coluna de Preço"},
    {"Ed_Aniv",            "ani_cli", Kind::Date,         0, As, Mask::Date,  Check::Date,              P1, 8, 0, 1, "Nascimento", "lbl_DataNasc"},
    {"Ed_DataCad",         "cad_cli", Kind::Date,         0, As, Mask::Date,  Check::Date,              P1, 8, 1, 1, "Data Cadastro"},
    {"Ed_DataComp",        "atu_cli", Kind::Date,         0, As, Mask::Date,  Check::Date,              P1, 8, 2, 1, "Última Compra"},
    {"Cb_Visa",            "Vis_cli", Kind::Flag,         0, As, NoMask,      Check::None,              P1, 9, 0, 1, "Cartão Banrisul"},
    {"Cb_Unimed",          "Uni_cli", Kind::Flag,         0, As, NoMask,      Check::None,              P1, 9, 1, 1, "Unimed"},
    {"CB_Retencao",        "ret_cli", Kind::Flag,         0, As, NoMask,      Check::None,              P1, 9, 2, 1, "Calcular Retenção"},
    {"Cb_ProdRural",       "rur_cli", Kind::Flag,         0, As, NoMask,      Check::None,              P1, 9, 3, 1, "Prod. Rural"},
    {"Cb_Fornecedor",      nullptr,   Kind::Flag,         0, As, NoMask,      Check::None,              P1, 10, 0, 1, "Cad. Fornec."},
    {"Ed_Fornecedor",      "for_cli", Kind::Supplier,    60, Up, NoMask,      Check::Supplier,          P1, 10, 1, 3, "Fornecedor"},
    {"Ed_Campo1",          "C01_cli", Kind::Text,        50, Up, NoMask,      Check::None,              P2, 0, 0, 1, "Campo 1", "Lb_Campo1"},
    {"Ed_Campo2",          "C02_cli", Kind::Text,        50, Up, NoMask,      Check::None,              P2, 1, 0, 1, "Campo 2", "Lb_Campo2"},
    {"Ed_Campo3",          "C03_cli", Kind::Text,        50, Up, NoMask,      Check::None,              P2, 2, 0, 1, "Campo 3", "Lb_Campo3"},
    {"Ed_Campo4",          "C04_cli", Kind::Text,        50, Up, NoMask,      Check::None,              P2, 3, 0, 1, "Campo 4", "Lb_Campo4"},
    {"Ed_Campo5",          "C05_cli", Kind::Text,        50, Up, NoMask,      Check::None,              P2, 4, 0, 1, "Campo 5", "Lb_Campo5"},
    {"Ed_Campo6",          "C06_cli", Kind::Text,        50, Up, NoMask,      Check::None,              P2, 5, 0, 1, "Campo 6", "Lb_Campo6"},
    {"Ed_Campo7",          "C07_cli", Kind::Text,        50, Up, NoMask,      Check::None,              P2, 6, 0, 1, "Campo 7", "Lb_Campo7"},
    {"Ed_Campo8",          "C08_cli", Kind::Text,        50, Up, NoMask,      Check::None,              P2, 7, 0, 1, "Campo 8", "Lb_Campo8"},
    {"Ed_Campo9",          "C09_cli", Kind::Number,      16, As, NoMask,      Check::None,              P2, 8, 0, 1, "Campo 9", "Lb_Campo9"},
    {"Ed_Campo10",         "C10_cli", Kind::Number,      16, As, NoMask,      Check::None,              P2, 9, 0, 1, "Campo 10", "Lb_Campo10"},
    {"Ed_Obs",             "obs_cli", Kind::Memo,         0, As, NoMask,      Check::None,              P2, 10, 0, 1, "Observações"},
};
// clang-format on

} // namespace

// These are plain pointers into the static array, so a range loop over all() visits the rows in
// table order, which is the cursor order.
const Box *begin() { return std::begin(kBoxes); }
const Box *end() { return std::end(kBoxes); }

// A linear search that compares C strings with strcmp, so the match is exact and case-sensitive.
// "Ed_nome" finds nothing because the row is "Ed_Nome". name must not be null. Each control name
// appears only once in the table.
const Box *find(const char *name)
{
    for (const Box &b : kBoxes)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    // Null when no row has that name.
    return nullptr;
}

// Every Mask value has a case. Only the four masked kinds give MaskedText's pattern; Mask::None
// falls through to the empty string, which callers read as no mask.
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
    case Mask::None:
        break;
    }
    return {};
}

} // namespace ClientBoxes
