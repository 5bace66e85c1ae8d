/*
 * Checks how a CSV column header is matched to a client field and how named import mappings are
 * saved, found and read back. `match` takes a header and the user's field titles; `resolve`
 * applies a `Mapping` first and falls back to matching for the other columns. `save` writes a
 * mapping by name into a company or global folder, `find` looks in the company's folder before the
 * global one, and `load` refuses files that are not a valid mapping of client fields.
 */
#include "clients/FieldTitles.h"
#include "clients/ImportMapping.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// C01_Tit gives the numbered field C01_cli a title of its own, so the header "Profissão" reaches
// it once accents and case are set aside.
FieldTitles::Titles userTitles()
{
    FieldTitles::Titles t;
    t.text.insert(QStringLiteral("C01_Tit"), QStringLiteral("PROFISSAO"));
    t.text.insert(QStringLiteral("C04_Tit"), QStringLiteral("Cidade")); // the register's title wins
    return t;
}

// The parent folder is made first, so a path inside a folder that does not exist yet can still be
// written; the path is returned even when opening fails, so the call nests inside `load`.
QString write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

class ImportMappingTest : public QObject
{
    Q_OBJECT
private slots:
    // An empty expected field means the header matches nothing: "Idade" is no field or title, and
    // the computed column edr_cli is not reached even by its own name.
    void columnsMatchByNameOrTitle_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("field");
        QTest::newRow("name") << "nom_cli" << "nom_cli";
        QTest::newRow("name in capitals") << "END_CLI" << "end_cli";
        QTest::newRow("title") << "Endereço" << "end_cli";
        QTest::newRow("title without accent or case") << "ENDERECO" << "end_cli";
        QTest::newRow("blanks around") << "  CEP " << "cep_cli";
        // Runs of blanks inside a title count as one, so the three spaces still reach "código
        // interno".
        QTest::newRow("title of two words") << "código   interno" << "cdi_cli";
        QTest::newRow("user title") << "Profissão" << "C01_cli";
        QTest::newRow("user title taken by the register's") << "CIDADE" << "cid_cli";
        // C02_Tit is not set in `userTitles`, so C02_cli keeps its own title and is still matched
        // by it.
        QTest::newRow("numbered field's own title") << "Campo 2" << "C02_cli";
        QTest::newRow("nothing") << "Idade" << "";
        QTest::newRow("computed column") << "edr_cli" << "";
    }
    void columnsMatchByNameOrTitle()
    {
        QFETCH(QString, column);
        QFETCH(QString, field);
        QCOMPARE(ImportMapping::match(column, userTitles()), field);
    }

    // A mapping names some columns (one left out); the others are matched;
    // a field named twice or a column matching nothing is told.
    void resolveTakesTheMappingFirst()
    {
        ImportMapping::Mapping mapping;
        // The mapping's "Obs" catches the header "obs" regardless of case, and "CEP" mapped to an
        // empty field leaves that column unimported, although the header alone would have matched
        // cep_cli; "Nome" is not in the mapping and is matched by title.
        mapping.columns = {{QStringLiteral("Obs"), QStringLiteral("obs_cli")}, {QStringLiteral("CEP"), QString()}};
        const ImportMapping::Resolved r = ImportMapping::resolve(
            {QStringLiteral("Nome"), QStringLiteral("obs"), QStringLiteral("cep")}, &mapping, userTitles());
        QCOMPARE(r.fields, QStringList({QStringLiteral("nom_cli"), QStringLiteral("obs_cli"), QString()}));
        QCOMPARE(r.unknown, QString());

        // With no mapping and no titles, "Nome" claims nom_cli first, so "NOM_CLI" gets an empty
        // field; `unknown` reports NOM_CLI rather than Idade, the earlier of the two problem
        // columns.
        const ImportMapping::Resolved twice =
            ImportMapping::resolve({QStringLiteral("Nome"), QStringLiteral("NOM_CLI"), QStringLiteral("Idade")}, nullptr, {});
        QCOMPARE(twice.fields, QStringList({QStringLiteral("nom_cli"), QString(), QString()}));
        QCOMPARE(twice.unknown, QStringLiteral("NOM_CLI"));
    }

    // Saved by name for the company or for all, found again (the company's
    // first), and read back as written; names that could leave the folder
    // are refused.
    void savedMappingIsFoundAgain()
    {
        QTemporaryDir root;
        const QString company = root.filePath(QStringLiteral("Tabelas/001"));
        const QString global = root.filePath(QStringLiteral("Tabelas"));
        // Keys holding "=" or starting with "#", and an empty field, check that writing and
        // loading give back exactly these pairs.
        ImportMapping::Mapping office;
        office.columns = {{QStringLiteral("Endereço"), QStringLiteral("end_cli")},
                          {QStringLiteral("a=b"), QStringLiteral("nom_cli")},
                          {QStringLiteral("Idade"), QString()},
                          {QStringLiteral("# Pedido"), QStringLiteral("C01_cli")}};
        ImportMapping::Mapping other;
        other.columns = {{QStringLiteral("X"), QStringLiteral("cid_cli")}};
        QString error;
        // The same name saved globally with another mapping lets `find` show that the company's
        // copy comes first.
        QVERIFY2(ImportMapping::save(global, QStringLiteral("Escritório 1"), other, &error), qPrintable(error));
        QVERIFY(ImportMapping::save(global, QStringLiteral("Só global"), other, &error));
        QVERIFY(ImportMapping::save(company, QStringLiteral("Escritório 1"), office, &error));
        // Only the company folder's mappings are listed, not the global ones.
        QCOMPARE(ImportMapping::names(company), QStringList{QStringLiteral("Escritório 1")});

        const QString path = ImportMapping::find(company, global, QStringLiteral("Escritório 1"));
        QCOMPARE(path, ImportMapping::folder(company) + QStringLiteral("/Escritório 1.map"));
        const std::optional<ImportMapping::Mapping> back = ImportMapping::load(path, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->columns, office.columns);
        QVERIFY(ImportMapping::find(company, global, QStringLiteral("Só global")).startsWith(ImportMapping::folder(global)));

        // Names that climb out of the folder, hold a slash, are empty, start with a blank or
        // already end in ".map" are refused by `save` and never found by `find`.
        for (const char *bad : {"../fora", "a/b", "", " espaço", "nome.map"}) {
            QVERIFY2(!ImportMapping::save(company, QString::fromUtf8(bad), office, &error), bad);
            QVERIFY(ImportMapping::find(company, global, QString::fromUtf8(bad)).isEmpty());
        }
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("Tabelas/fora.map"))));
    }

    // A mapping file is read as anything from outside: it must be a
    // mapping of client fields, of a sensible size.
    void aFileThatIsNoMappingIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        QTest::newRow("unknown field") << QByteArray("Nome=nom_cli\nIdade=idade\n") << "campo desconhecido: idade";
        QTest::newRow("no field separator") << QByteArray("Nome nom_cli\n") << "linha 1: esperado coluna=campo";
        QTest::newRow("column twice") << QByteArray("Nome=nom_cli\nNOME=fan_cli\n") << "coluna repetida";
        // The Latin-1 byte for "ç" followed by "o" is not valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("Endere\xe7o=end_cli\n") << "UTF-8";
        QTest::newRow("nothing") << QByteArray("# só comentário\n\n") << "nenhuma coluna";
        QTest::newRow("huge") << QByteArray(70000, 'a') << "grande demais";
    }
    void aFileThatIsNoMappingIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QString error;
        QVERIFY(!ImportMapping::load(write(dir.filePath(QStringLiteral("m.map")), content), &error));
        QVERIFY2(error.contains(why), qPrintable(error));
    }
};

REMETIX_TEST(ImportMappingTest)
#include "ImportMappingTest.moc"
