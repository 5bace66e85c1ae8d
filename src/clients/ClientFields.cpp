/*
 * Holds the client fields in one static array, in the register's order with TbCli's fields before
 * TbCli2's, and hands it out as a range or by name. A length of 0 goes with the masked CNPJ, CPF
 * and CEP fields, the jur_cli and for_cli codes and the obs_cli memo. The name lookup builds a
 * lowercase index over the array on its first call. completeAddress joins the street, number and
 * complement into the single address text.
 */
#include "clients/ClientFields.h"

#include <QHash>

namespace ClientFields {

namespace {

using T = Table;
using K = Kind;
using M = Mask;
using L = Letters;

// Titles are the grid's where it has a column for the field, else the
// dictionary's description of the column.
const Field kFields[] = {
    {"cod_cli", T::Cli, K::Code, 8, M::None, L::AsTyped, "Código"},
    {"cdi_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Código Interno"},
    {"nom_cli", T::Cli, K::Text, 60, M::None, L::Upper, "Nome"},
    {"fan_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Nome Fantasia"},
    {"cgc_cli", T::Cli, K::Text, 0, M::Cnpj, L::AsTyped, "C.N.P.J."},
    {"cpf_cli", T::Cli, K::Text, 0, M::Cpf, L::AsTyped, "CPF"},
    {"ins_cli", T::Cli, K::Text, 18, M::None, L::Upper, "Inscrição Estadual"},
    {"imu_cli", T::Cli, K::Text, 18, M::None, L::Upper, "Inscrição Municipal"},
    {"end_cli", T::Cli, K::Text, 60, M::None, L::Upper, "Endereço"},
    {"num_cli", T::Cli, K::Text, 8, M::None, L::Upper, "Número"},
    {"com_cli", T::Cli, K::Text, 15, M::None, L::Upper, "Complemento"},
    {"bai_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Bairro"},
    {"cid_cli", T::Cli, K::Text, 100, M::None, L::Upper, "Cidade"},
    {"uf_cli", T::Cli, K::Text, 2, M::None, L::Upper, "UF"},
    {"cep_cli", T::Cli, K::Text, 0, M::Cep, L::AsTyped, "CEP"},
    {"pai_cli", T::Cli, K::Text, 40, M::None, L::Upper, "País"},
    {"tel_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Telefone"},
    {"te2_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Telefone 2"},
    {"cel_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Celular"},
    {"ce2_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Celular 2"},
    {"fax_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Fax"},
    {"con_cli", T::Cli, K::Text, 20, M::None, L::Upper, "Contato"},
    {"ema_cli", T::Cli, K::Text, 80, M::None, L::Lower, "Endereço Eletrônico (E-Mail)"},
    {"em2_cli", T::Cli, K::Text, 80, M::None, L::Lower, "Endereço Eletrônico 2 (E-Mail)"},
    {"sac_cli", T::Cli, K::Text, 40, M::None, L::Upper, "Sacador"},
    {"rot_cli", T::Cli, K::Text, 5, M::None, L::Upper, "Rota"},
    {"roa_cli", T::Cli, K::Text, 5, M::None, L::Upper, "Rota A"},
    {"rob_cli", T::Cli, K::Text, 5, M::None, L::Upper, "Rota B"},
    {"sit_cli", T::Cli, K::Text, 1, M::None, L::Upper, "Situação"},
    {"jur_cli", T::Cli, K::Integer, 0, M::None, L::AsTyped, "Tabela de Juros"},
    {"lcm_cli", T::Cli, K::Number, 16, M::None, L::AsTyped, "Lim. Crédito"},
    {"ani_cli", T::Cli, K::Date, 10, M::None, L::AsTyped, "Data de Nascimento"},
    {"cad_cli", T::Cli, K::Date, 10, M::None, L::AsTyped, "Data Cadastro"},
    {"atu_cli", T::Cli, K::Date, 10, M::None, L::AsTyped, "Última Compra"},
    {"rur_cli", T::Cli, K::Flag, 1, M::None, L::Upper, "Prod. Rural"},
    {"col_cli", T::Cli, K::Text, 1, M::None, L::Upper, "Coluna de Preço"},
    {"for_cli", T::Cli, K::Integer, 0, M::None, L::AsTyped, "Fornecedor"},
    {"ret_cli", T::Cli, K::Flag, 1, M::None, L::Upper, "Calcular Retenção"},
    {"C01_cli", T::Cli2, K::Text, 50, M::None, L::Upper, "Campo 1"},
    {"C02_cli", T::Cli2, K::Text, 50, M::None, L::Upper, "Campo 2"},
    {"C03_cli", T::Cli2, K::Text, 50, M::None, L::Upper, "Campo 3"},
    {"C04_cli", T::Cli2, K::Text, 50, M::None, L::Upper, "Campo 4"},
    {"C05_cli", T::Cli2, K::Text, 50, M::None, L::Upper, "Campo 5"},
    {"C06_cli", T::Cli2, K::Text, 50, M::None, L::Upper, "Campo 6"},
    {"C07_cli", T::Cli2, K::Text, 50, M::None, L::Upper, "Campo 7"},
    {"C08_cli", T::Cli2, K::Text, 50, M::None, L::Upper, "Campo 8"},
    {"C09_cli", T::Cli2, K::Number, 16, M::None, L::AsTyped, "Campo 9"},
    {"C10_cli", T::Cli2, K::Number, 16, M::None, L::AsTyped, "Campo 10"},
    {"obs_cli", T::Cli2, K::Memo, 0, M::None, L::AsTyped, "Observações"},
};

} // namespace

// begin() and end() bound the whole array, so a range loop visits every field in the order above;
// the array is static, so the pointers stay valid for the program's life.
const Field *begin() { return std::begin(kFields); }
const Field *end() { return std::end(kFields); }

const Field *find(const QString &name)
{
    // Built on the first call only, with lowercased names as keys, so "C01_cli" is stored as
    // "c01_cli"; no name appears twice in the array, so no entry replaces another, and each
    // pointer points into the static array.
    static const QHash<QString, const Field *> byName = [] {
        QHash<QString, const Field *> names;
        for (const Field &f : kFields)
            names.insert(QString::fromLatin1(f.name).toLower(), &f);
        return names;
    }();
    // Code names a field as it is spelt here: found without making a copy.
    if (const auto exact = byName.constFind(name); exact != byName.cend())
        return *exact;
    // Any other spelling is trimmed and lowercased before the second lookup, so " NOM_CLI " finds
    // nom_cli; a name not in the array gives QHash's default value, a null pointer.
    return byName.value(name.trimmed().toLower());
}

// Each part is trimmed, and an empty number or complement adds nothing, not even its separator:
// ("RUA A", "", "AP 2") gives "RUA A,AP 2", and three empty parts give an empty text.
QString completeAddress(const QString &street, const QString &number, const QString &complement)
{
    QString address = street.trimmed();
    if (!number.trimmed().isEmpty())
        address += QLatin1Char(' ') + number.trimmed();
    if (!complement.trimmed().isEmpty())
        address += QLatin1Char(',') + complement.trimmed();
    return address;
}

} // namespace ClientFields
