// remetix-cli demo --data-root DIR: fills a new installation with a company to
// try the program on: company 001 with automatic client codes, 200 clients,
// three label models, the operator MASTER working on it, a small postal
// table of two cities, and printer settings that write into DIR.
// `init --demo` writes the same into the new installation before it is moved
// into place, so a killed run leaves no half-filled demo behind.
#include "CliCommand.h"
#include "CliSession.h"
#include "DemoData.h"

#include "clients/ClientRecord.h"
#include "clients/ClientStore.h"
#include "companies/CompanyRules.h"
#include "postal/CepTableWriter.h"

#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/IniFile.h"
#include "core/UserFiles.h"
#include "core/Installation.h"
#include "core/OperatorService.h"
#include "core/StructureBuilder.h"
#include "core/Session.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/Table.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

namespace {

// Used both as the loop bound in addClients and as the count printed by summary.
constexpr int kClients = 200;

const char *const kFirstNames[] = {"Ana", "João", "Maria", "José", "Antônio", "Francisca", "Carlos", "Paulo", "Lúcia",
                                   "Pedro", "Luiz", "Márcia", "Sebastião", "Raimunda", "Fernando", "Juliana", "Cláudio",
                                   "Patrícia", "Rogério", "Conceição", "Vinícius", "Débora", "Otávio", "Letícia", "Júlio"};
const char *const kSurnames[] = {"Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira",
                                 "Lima", "Gomes", "Ribeiro", "Carvalho", "Araújo", "Melo", "Barbosa", "Conceição",
                                 "Magalhães", "Simões", "Brandão", "Assunção", "Queiroz", "Falcão", "Guimarães"};
const char *const kStreets[] = {"Rua das Flores", "Avenida Brasil", "Rua São João", "Rua Sete de Setembro",
                                "Avenida Getúlio Vargas", "Rua da Conceição", "Travessa do Comércio", "Rua Tiradentes",
                                "Avenida Independência", "Rua Marechal Deodoro", "Rua Padre Anchieta", "Alameda dos Ipês"};
const char *const kDistricts[] = {"Centro", "Jardim América", "Vila Nova", "São José", "Boa Vista", "Santa Mônica",
                                  "Bela Vista", "Cidade Alta", "Liberdade", "Ipanema"};
struct City
{
    const char *name;
    const char *uf;
    int cepBase; // first five digits
};
const City kCities[] = {{"São Paulo", "SP", 1310},   {"Rio de Janeiro", "RJ", 20040}, {"Belo Horizonte", "MG", 30110},
                        {"Porto Alegre", "RS", 90010}, {"Curitiba", "PR", 80010},      {"Salvador", "BA", 40010},
                        {"Recife", "PE", 50010},      {"Fortaleza", "CE", 60010},     {"Goiânia", "GO", 74010},
                        {"Florianópolis", "SC", 88010}, {"Belém", "PA", 66010},       {"Vitória", "ES", 29010}};
const char *const kComplements[] = {"Apto 101", "Casa 2", "Sala 305", "Bloco B", "Fundos", "Loja 4"};

// Wraps any index into the array with a modulo, so callers can pass multiplied indices. i must not
// be negative, because a negative int converted to size_t wraps around. Example: pick(kCities, 17)
// is kCities[5].
template <class T, std::size_t N>
const T &pick(const T (&list)[N], int i)
{
    return list[std::size_t(i) % N];
}

// The name lists contain accented letters in UTF-8, so they must be decoded as UTF-8 rather than
// Latin-1.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Company 001 as the company register inserts it: its record with the
// register's defaults, client codes generated, and its directory.
bool addCompany(const QString &tabelas, const QString &companyDir, QString *error)
{
    Table companies;
    companies.setDirectory(tabelas);
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    CompanyForm form;
    form.code = QStringLiteral("1");
    form.name = QStringLiteral("EMPRESA DEMONSTRACAO");
    form.street = QStringLiteral("Rua Quinze de Novembro");
    form.number = QStringLiteral("100");
    form.district = QStringLiteral("Centro");
    form.postalCode = QStringLiteral("01013-001");
    form.city = QStringLiteral("São Paulo");
    form.state = QStringLiteral("SP");
    form.level = 9;
    form.generateClientCodes = true;
    QString refusal;
    // Any refusal stops the demo. A refusal without text is replaced by a fixed message, so error
    // is never left empty.
    if (CompanyRules::insertRecord(companies, companyDir, form, CompanyOptions::forNewCompany(), &refusal))
        return true;
    *error = refusal.isEmpty() ? QString::fromUtf8("Não foi possível incluir a empresa 001.") : refusal;
    return false;
}

// The first operator, as the program would make it on its first start, but
// already working on the demo company.
void addOperator(const QString &tabelas)
{
    Table operators;
    operators.setDirectory(tabelas);
    operators.setTableName(QStringLiteral("TbOpr"));
    operators.open();
    OperatorService::createFirstOperator(operators, 1);
}

// Check digits by the revenue's modulus-11 rule over base (weights from
// the right: 2, 3, ... up to top, then again from 2).
int checkDigit(const QString &base, int top)
{
    // Example: base "12" with top 9 weighs 2 by 2 and 1 by 3, giving sum 7, remainder 7 and digit
    // 11 - 7 = 4. A remainder of 0 or 1 gives 0.
    int sum = 0;
    int weight = 2;
    for (qsizetype i = base.size() - 1; i >= 0; --i) {
        sum += base[i].digitValue() * weight;
        weight = weight == top ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

// The second digit is computed over the base with the first already appended. Example: "12" with
// top 9 becomes "124"; then 4*2 + 2*3 + 1*4 = 18, remainder 7, digit 4, so the result is "1244".
QString withDigits(QString base, int top)
{
    base += QString::number(checkDigit(base, top));
    base += QString::number(checkDigit(base, top));
    return base;
}

// The clients go in as the register saves them: normalised, checked, with
// their complete address, TbCli2 row and situation rows.
void addClients(const QString &centralDir)
{
    // Nobody works on the company yet (it was made just now), so no
    // semaphore is needed, and in a new installation being built none
    // could be placed.
    SessionValues &session = Session::values();
    // Locking is turned off for the whole insert. The Restore object's destructor puts the old
    // value back, even when a DbError is thrown below.
    const bool locking = session.LockingActive;
    session.LockingActive = false;
    const struct Restore
    {
        SessionValues &s;
        bool locking;
        ~Restore() { s.LockingActive = locking; }
    } restore{session, locking};

    // Five entries, so the situation repeats every five clients and three clients in five get "A".
    static const char *const situations[] = {"A", "A", "A", "I", "P"};
    static const char *const interests[] = {"JARDINAGEM", "INFORMÁTICA", "CULINÁRIA", "ESPORTES", "MÚSICA", "LEITURA"};
    ClientStore store(centralDir);
    QList<ClientRecord> records;
    for (int i = 0; i < kClients; ++i) {
        // i * 7 + 3 walks the twelve cities seven at a time. Client 0 gets index 3, client 1 index
        // 10 and client 2 index 5.
        const City &city = pick(kCities, i * 7 + 3);
        // Spread the picks so neighbours differ in every part of the name.
        const QString name = text(pick(kFirstNames, i)) + QLatin1Char(' ') + text(pick(kSurnames, i * 5 + 1))
            + (i % 3 == 0 ? QLatin1Char(' ') + text(pick(kSurnames, i * 11 + 4)) : QString());
        ClientRecord r;
        r.set(QStringLiteral("nom_cli"), name);
        r.set(QStringLiteral("fan_cli"), name.section(QLatin1Char(' '), 0, 0));
        r.set(QStringLiteral("end_cli"), text(pick(kStreets, i * 3)));
        // Clients 4, 13, 22 and so on (i % 9 == 4) are left without a number.
        if (i % 9 != 4)
            r.set(QStringLiteral("num_cli"), QString::number(10 + (i * 37) % 1900));
        if (i % 4 == 1)
            r.set(QStringLiteral("com_cli"), text(pick(kComplements, i)));
        r.set(QStringLiteral("bai_cli"), text(pick(kDistricts, i * 13)));
        r.set(QStringLiteral("cid_cli"), text(city.name));
        r.set(QStringLiteral("uf_cli"), text(city.uf));
        // Five digits come from the city's base plus i % 90 and three from (i * 17) % 1000, each
        // padded with zeros. Client 1, whose city base is 66010, gets "66011" and "017", which
        // makes "66011017".
        r.set(QStringLiteral("cep_cli"), QStringLiteral("%1%2")
                                             .arg(city.cepBase + (i % 90), 5, 10, QLatin1Char('0'))
                                             .arg((i * 17) % 1000, 3, 10, QLatin1Char('0')));
        r.set(QStringLiteral("pai_cli"), QStringLiteral("BRASIL"));
        if (i % 5 == 2)
            r.set(QStringLiteral("con_cli"), text(pick(kFirstNames, i * 3 + 2)));
        // Client 5 gets "(11) 3105-1035".
        r.set(QStringLiteral("tel_cli"), QStringLiteral("(11) 3%1-%2").arg(100 + i, 3, 10, QLatin1Char('0')).arg(1000 + i * 7));
        if (i % 6 == 0)
            r.set(QStringLiteral("ema_cli"), name.section(QLatin1Char(' '), 0, 0).normalized(QString::NormalizationForm_D)
                                                 .remove(QRegularExpression(QStringLiteral("[^A-Za-z]")))
                                                 + QStringLiteral("%1@exemplo.com.br").arg(i));
        // The i % 7 == 3 test comes first, so a client gets at most one of the two numbers. The
        // first branch takes an eight-digit number plus "0001" with top 9, the second a nine-digit
        // number with top 11, each followed by two check digits.
        if (i % 7 == 3)
            r.set(QStringLiteral("cgc_cli"), withDigits(QStringLiteral("%1").arg(10000000 + i * 7919, 8, 10, QLatin1Char('0'))
                                                            + QStringLiteral("0001"), 9));
        else if (i % 2 == 0)
            r.set(QStringLiteral("cpf_cli"), withDigits(QStringLiteral("%1").arg(100000000 + i * 3571, 9, 10, QLatin1Char('0')), 11));
        r.set(QStringLiteral("sit_cli"), QString::fromLatin1(pick(situations, i)));
        // Registration dates advance three days per client from a fixed start.
        r.set(QStringLiteral("cad_cli"), QDate(2024, 1, 1).addDays(i * 3).toString(QStringLiteral("dd/MM/yyyy")));
        if (i % 2 == 0)
            r.set(QStringLiteral("ani_cli"), QDate(1950 + i % 50, 1 + i % 12, 1 + i % 28).toString(QStringLiteral("dd/MM/yyyy")));
        if (i % 8 == 5)
            r.set(QStringLiteral("lcm_cli"), QStringLiteral("%1,00").arg(500 * (1 + i % 9)));
        r.set(QStringLiteral("C01_cli"), text(pick(interests, i * 5)));
        if (i % 10 == 0)
            r.set(QStringLiteral("obs_cli"), QStringLiteral("Cliente desde a inauguração.\nPrefere contato por telefone."));
        // normalise must run before check. A record that fails check aborts the whole demo with a
        // DbError rather than being skipped.
        r.normalise();
        if (const ClientRecord::Problem problem = r.check())
            throw DbError(QStringLiteral("cliente de demonstração recusado (%1): %2").arg(name, problem.message));
        records << r;
    }
    // All 200 records go in as one batch, and any outcome other than Written throws.
    for (const ClientStore::Outcome &outcome : store.insertBatch(records, false, {}))
        if (outcome.result != ClientStore::Result::Written)
            throw DbError(QStringLiteral("cliente de demonstração não gravado"));
}

void addLabelModels(const QString &tabelas)
{
    Table models;
    models.setDirectory(tabelas);
    models.setTableName(QStringLiteral("TbEtq"));
    models.open();
    struct Model
    {
        const char *name;
        int columns;
        double widthCm;
    };
    // The three models differ only in column count, width in centimetres, and cee_etq, which is 2
    // only when there is more than one column.
    for (const Model &m : {Model{"ETIQUETA 1 COLUNA", 1, 10.0}, Model{"ETIQUETA 2 COLUNAS", 2, 8.5}, Model{"ETIQUETA 3 COLUNAS", 3, 6.5}}) {
        models.append();
        models.setValue(QStringLiteral("nom_etq"), QString::fromLatin1(m.name));
        models.setValue(QStringLiteral("qcl_etq"), m.columns);
        models.setValue(QStringLiteral("qli_etq"), 1);
        models.setValue(QStringLiteral("mge_etq"), 2);
        models.setValue(QStringLiteral("lee_etq"), 1);
        models.setValue(QStringLiteral("cee_etq"), m.columns > 1 ? 2 : 0);
        models.setValue(QStringLiteral("lge_etq"), m.widthCm);
        models.setValue(QStringLiteral("epc_etq"), 10);
        models.setValue(QStringLiteral("flg_etq"), QStringLiteral("S"));
        models.setValue(QStringLiteral("cpp_etq"), QStringLiteral("10"));
        models.post();
    }
}

// A postal table made up for trying the lookup: streets of two cities built
// from name lists, with codes counted up from each city's first code.
constexpr int kStreetsPerCity = 150;

void addPostalTable(const QString &programDir, const QString &tabelas)
{
    static const char *const types[] = {"RUA", "AVENIDA", "TRAVESSA", "ALAMEDA"};
    static const char *const titles[] = {"", "DOUTOR", "PROFESSOR", "PADRE", "CORONEL", "DONA"};
    static const char *const names[] = {
        "DAS ACÁCIAS", "DOS JACARANDÁS", "ARAÚJO LEMOS", "BENTO FALCÃO", "CÂNDIDA RAMOS", "DO MIRANTE", "ESPERANÇA",
        "FLORÊNCIO DIAS", "GUARANI", "HORTÊNSIA", "IPÊ AMARELO", "JOSÉ TAVARES", "LUÍS BRAGANÇA", "MANACÁ", "NAZARÉ",
        "ORQUÍDEAS", "PITANGUEIRAS", "QUERÊNCIA", "RIO CLARO", "SABIÁ", "TUCANO", "URUTAU", "VERTENTE", "XAVANTES",
        "ZÉLIA MOURA"};
    static const char *const districts[] = {"CENTRO", "JARDIM DAS ROSAS", "VILA ESPERANÇA", "ALTO DA COLINA",
                                            "PARQUE DOS PINHEIROS", "BOA VISTA", "SÃO JUDAS", "VILA NOVA"};
    struct Place
    {
        const char *city;
        const char *uf;
        int firstCode;
    };
    // The writer's layout comes from the "CEP" structure definition in the program folder, and
    // finish is called once, after every row has been added.
    CepTableWriter writer(tabelas, StructureBuilder::definition(QStringLiteral("CEP"), programDir));
    for (const Place &place : {Place{"SÃO PAULO", "SP", 1013001}, Place{"PORTO ALEGRE", "RS", 90010100}}) {
        for (int i = 0; i < kStreetsPerCity; ++i) {
            // Codes count up by 10 from each city's first code, padded to eight digits and split
            // five and three. First code 1013001 gives "01013-001" and the next row "01013-011".
            const QString digits = QStringLiteral("%1").arg(place.firstCode + i * 10, 8, 10, QLatin1Char('0'));
            // i / 25 changes the title every 25 streets, so across 150 streets each of the six
            // titles, the empty one included, is used exactly 25 times. i * 7 / 5 uses integer
            // division before the type is picked.
            writer.add({digits.left(5) + QLatin1Char('-') + digits.mid(5), text(place.uf), text(place.city),
                        text(pick(names, i)), text(pick(titles, i / 25)), text(pick(types, i * 7 / 5)),
                        text(pick(districts, i * 3))});
        }
    }
    writer.finish();
}

} // namespace

// Returns false when the config folder cannot be made, an existing file cannot be loaded, or
// saving fails. Keeping someone else's settings counts as success.
bool DemoData::writePrinterSettings(const QString &exeDir, const QString &dataRoot)
{
    const UserFiles files = UserFiles::forProgram(exeDir);
    QString unused;
    if (!files.makeConfigDir(&unused))
        return false;
    IniFile ini(files.printerSettingsFile());
    const QString section = QStringLiteral("CONFIGURACOES");
    const QString address = QDir(dataRoot).absoluteFilePath(QStringLiteral("impressora.prn"));
    // Settings someone made (or another installation's demo) stay as they
    // are; only a file without them, or this data root's own, is written.
    if (ini.exists()) {
        if (!ini.load())
            return false;
        const QString printer = ini.value(section, QStringLiteral("IMPRESSORA")).trimmed();
        const QString current = ini.value(section, QStringLiteral("ENDERECO")).trimmed();
        // Existing settings are kept when either the printer or the address is set and the cleaned
        // address differs from this data root's. A file with both blank, or one already pointing
        // here, is rewritten.
        if ((!printer.isEmpty() || !current.isEmpty()) && QDir::cleanPath(current) != QDir::cleanPath(address)) {
            Cli::out(QString::fromUtf8("configurações de impressora mantidas → %1 (imprimem em %2)")
                         .arg(ini.path(), current.isEmpty() ? printer : current));
            return true;
        }
    }
    const std::pair<const char *, QString> keys[] = {
        {"ESTACAO", QStringLiteral("S")},
        {"IMPRESSORA", QStringLiteral("12")}, // "Epson 9 pinos"
        {"PORTA", QStringLiteral("LPT1")},
        {"ENDERECO", address},
        {"SPOOL", QStringLiteral("N")},
        {"ESTADO", QStringLiteral("N")},
        {"CARACTER", QStringLiteral("S")},
        {"BOLETIM", QString()},
        {"DARF_NORMAL", QString()},
        {"DARF_SIMPLES", QString()},
        {"IMPRESSORA_CON", QString()},
        {"PORTA_CON", QString()},
    };
    // Every key in the list is written into the one section, the blank ones as empty values.
    for (const auto &[key, value] : keys)
        ini.setValue(section, QString::fromLatin1(key), value);
    return ini.save();
}

// Runs in order: refuse a non-empty company table, insert the company, build the global and
// company tables, then add the operator, clients and label models, and the postal table if none
// exists. Any DbError becomes false with its message, and steps already done are not undone.
bool DemoData::writeTables(const QString &programDir, QString *error)
{
    const QString tabelas = PathCase::withSeparator(PathCase::resolve(programDir, QStringLiteral("Tabelas")));
    try {
        {
            // Scoped so the company table is closed before addCompany opens it again.
            Table companies;
            companies.setDirectory(tabelas);
            companies.setTableName(QStringLiteral("TbEmp"));
            companies.open();
            if (!companies.isEmpty()) {
                *error = QString::fromUtf8("A instalação já tem empresas: ") + tabelas;
                return false;
            }
        }
        const QString companyDir = tabelas + QStringLiteral("001/");
        if (!addCompany(tabelas, companyDir, error))
            return false;
        DataDictionary dictionary;
        GlobalStructure structure(dictionary, programDir);
        // The demo company is its own central company, so companyDir is passed for both
        // directories.
        if (!structure.runGlobal() || !structure.checkCompanyTables(companyDir, companyDir)) {
            *error = QString::fromUtf8("Não foi possível criar as tabelas da empresa 001.");
            return false;
        }
        addOperator(tabelas);
        // Clients are written into the company directory, which here is also the central
        // directory.
        addClients(companyDir);
        addLabelModels(tabelas);
        // A postal table the installation has already is the user's own.
        if (!PostalLookup::available(tabelas))
            addPostalTable(programDir, tabelas);
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
    return true;
}

QString DemoData::summary()
{
    // The count assumes the two places of addPostalTable, 2 * 150 = 300 codes.
    return QStringLiteral("demo: empresa 001 EMPRESA DEMONSTRACAO, %1 clientes, 3 modelos de etiqueta, %2 CEPs")
        .arg(kClients)
        .arg(2 * kStreetsPerCity);
}

namespace {

const char usage[] = "demo --data-root DIR | --server URL [--data-root DIR]";

// Requires --data-root or --server and no other arguments. The session lives in the inner block,
// so it is destroyed, finishing the installation, before the summary is printed.
int demo(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    const CliSession::Location location = CliSession::takeLocation(arguments);
    if (!location.given() || !arguments.isEmpty())
        return Cli::usage(QString::fromLatin1(usage));
    int result = 0;
    {
        CliSession cli(context);
        cli.setLocation(location);
        if (!cli.start())
            return 1;
        const QString programDir = cli.installation().programDir();
        QString error;
        if (!DemoData::writeTables(programDir, &error)) {
            Cli::err(error);
            result = 1;
        } else if (!DemoData::writePrinterSettings(context.exeDir, programDir)) {
            Cli::err(QString::fromUtf8("Não foi possível gravar %1 (a pasta do programa existe e aceita gravação?).").arg(UserFiles::forProgram(context.exeDir).printerSettingsFile()));
            result = 1;
        }
    }
    if (result == 0)
        Cli::out(DemoData::summary());
    return result;
}

const CliCommand::Registration registration("demo", usage, demo);

} // namespace
