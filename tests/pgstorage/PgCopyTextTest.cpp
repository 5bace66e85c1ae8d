#include "PgFixture.h"
#include "StorageFixture.h"

#include "pgstorage/PgCopyText.h"
#include "pgstorage/PgEngine.h"
#include "storage/Query.h"
#include "storage/Table.h"
#include "testsupport/TestMain.h"

#include <QFileInfo>
#include <QTest>

// A select read through COPY's text: the lines split back into the values
// the server wrote, the parameters put into the statement as literals only
// where the server reads a parameter, and awkward texts read and looked up
// alike on the table files and on the server.
class PgCopyTextTest : public QObject
{
    Q_OBJECT

    // The fields of a split line; a null QByteArray for NULL.
    static QList<QByteArray> fieldsOf(QByteArray line, int count, bool *ok)
    {
        std::vector<PgCopyText::Field> fields;
        fields.resize(size_t(count));
        const int length = int(line.size());
        line.reserve(length + 1); // libpq's NUL after the line
        *ok = PgCopyText::split(line.data(), length, fields);
        QList<QByteArray> out;
        for (const PgCopyText::Field &field : fields) {
            out << (field.text ? QByteArray(field.text, field.length) : QByteArray());
            if (field.text && field.text[field.length] != '\0')
                *ok = false; // read as libpq's values are, up to a NUL
        }
        return out;
    }

private slots:
    void split_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<QByteArray>>("fields"); // empty: a line refused
        const QByteArray null;
        const QByteArray a15(15, 'a');
        QTest::newRow("plain and empty") << QByteArray("1\tJOSE\t\t\n") << QList<QByteArray>{"1", "JOSE", "", ""};
        QTest::newRow("NULL, a text \\N, NULL last") << QByteArray("\\N\t\\\\N\tN\t\\N\n") << QList<QByteArray>{null, "\\N", "N", null};
        QTest::newRow("the escapes the server writes")
            << QByteArray("a\\tb\\nc\\rd\\\\e\\bf\\fg\\vh\n") << QList<QByteArray>{"a\tb\nc\rd\\e\bf\fg\vh"};
        QTest::newRow("octal and hexadecimal bytes") << QByteArray("\\101\\x42\\7\\xz\n") << QList<QByteArray>{"AB\x07xz"};
        QTest::newRow("a line without its break") << QByteArray("x\t\\N") << QList<QByteArray>{"x", null};
        QTest::newRow("an escaped backslash across sixteen bytes")
            << a15 + "\\\\\tb\\\\\\\\\n" << QList<QByteArray>{a15 + '\\', "b\\\\"};
        QTest::newRow("NULL across sixteen bytes") << QByteArray(14, 'a') + "\t\\N\tz\n" << QList<QByteArray>{QByteArray(14, 'a'), null, "z"};
        QTest::newRow("a long text of escapes")
            << QByteArray("\\\\").repeated(40) + "\t" + QByteArray("é\\t").repeated(20) + "\n"
            << QList<QByteArray>{QByteArray("\\").repeated(40), QByteArray("é\t").repeated(20)};
        // Lines refused, read for three fields.
        QTest::newRow("a line ending in an escape") << QByteArray("1\t2\tab\\") << QList<QByteArray>{};
        QTest::newRow("fewer fields") << QByteArray("1\t2\n") << QList<QByteArray>{};
        QTest::newRow("more fields") << QByteArray("1\t2\t3\t4\n") << QList<QByteArray>{};
    }
    void split()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<QByteArray>, fields);
        bool ok = false;
        const QList<QByteArray> got = fieldsOf(line, fields.isEmpty() ? 3 : int(fields.size()), &ok);
        QCOMPARE(ok, !fields.isEmpty());
        if (ok) {
            QCOMPARE(got, fields);
            for (int i = 0; i < got.size(); ++i)
                QCOMPARE(got.at(i).isNull(), fields.at(i).isNull());
        }
    }

    void withLiterals_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("expected"); // null: refused
        QTest::newRow("parameters, twice and past nine")
            << QByteArray("a = $1 AND b=$2 OR c IN ($1,$10)") << QByteArray("a = <1> AND b=<2> OR c IN (<1>,<10>)");
        QTest::newRow("inside texts, names and comments")
            << QByteArray("'$1' || E'\\'$1' || \"x$1\" || a$1 -- $1\n|| $2 /* $1 /* $1 */ $1 */ || $3")
            << QByteArray("'$1' || E'\\'$1' || \"x$1\" || a$1 -- $1\n|| <2> /* $1 /* $1 */ $1 */ || <3>");
        QTest::newRow("doubled quotes, a plain text's backslash")
            << QByteArray("'it''s $1' || '\\' || $1 || \"a\"\"$1\"") << QByteArray("'it''s $1' || '\\' || <1> || \"a\"\"$1\"");
        QTest::newRow("dollar-quoted texts") << QByteArray("$$ $1 $$ || $q$ $1 $ $q$ || $2") << QByteArray("$$ $1 $$ || $q$ $1 $ $q$ || <2>");
        QTest::newRow("a parameter with no value") << QByteArray("a = $11") << QByteArray();
        QTest::newRow("parameter zero") << QByteArray("a = $0") << QByteArray();
    }
    void withLiterals()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, expected);
        QList<QByteArray> literals;
        for (int i = 1; i <= 10; ++i)
            literals << '<' + QByteArray::number(i) + '>';
        const std::optional<QByteArray> got = PgCopyText::withLiterals(sql, literals);
        QCOMPARE(got.has_value(), !expected.isNull());
        if (got)
            QCOMPARE(*got, expected);
    }

    // Values of every kind, texts and bytes with the characters COPY
    // escapes, quotes and an attempt to end the statement: read back with the
    // same values and bytes on both engines, and each found by a parameter.
    void awkwardValuesOnBothEngines()
    {
        PG_TRY(
        StorageFixture files;
        const QStringList texts{QStringLiteral("tab\there"), QStringLiteral("line\nbreak\r\n"), QStringLiteral("back\\slash\\"),
                                QStringLiteral("\\N"), QStringLiteral("\\\\N"), QStringLiteral("O'NEIL \"X\" $1 $$"),
                                QStringLiteral("ÇÃÉü € 中"), QString::fromUtf8("bell\x07\b\f\v"), QStringLiteral(""),
                                QStringLiteral("x'); DROP TABLE tbcli; --"), QStringLiteral("E'\\'' || $2")};
        const QList<QByteArray> bytes{QByteArray("\0\t\n\\N\\", 6), QByteArray("\\x41"), QByteArray(300, '\xff'), QByteArray("'")};
        TableDef kinds;
        kinds.name = QStringLiteral("TbTipos");
        kinds.fields = {{"cod", FieldKind::Integer}, {"dados", FieldKind::Blob}, {"nota", FieldKind::Memo}, {"ok", FieldKind::Logical},
                        {"hora", FieldKind::Time}, {"quando", FieldKind::Timestamp}, {"valor", FieldKind::Number}, {"dia", FieldKind::Date}};
        QList<QVariantList> rows{{0, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}};
        for (int i = 0; i < bytes.size(); ++i)
            rows << QVariantList{i + 1, bytes.at(i), texts.at(i), i % 2 == 0, QTime(23, 59, 58), QDateTime(QDate(1999, 12, 31), QTime(0, 0, 1)),
                                 i == 0 ? 2.0 : 0.1 * i, QDate(2024, 2, 29)};
        files.make(kinds.name, kinds, rows);
        {
            Table table;
            table.setDirectory(files.dir());
            table.setTableName(QStringLiteral("TbCli"));
            table.open();
            for (int i = 0; i < texts.size(); ++i) {
                table.append();
                table.setValue(QStringLiteral("cod_cli"), 100 + i);
                table.setValue(QStringLiteral("nom_cli"), texts.at(i));
                table.setValue(QStringLiteral("end_cli"), texts.at(texts.size() - 1 - i));
                table.post();
            }
        }
        PgFixture server;
        QVERIFY(server.open());
        const QString root = QFileInfo(files.dir()).path();
        for (const QString &table : {QStringLiteral("TbCli"), kinds.name})
            server.copyTable(files.dir(), table, QFileInfo(files.dir()).fileName());

        // Every row of sql with values, each column's type, value and bytes.
        const auto read = [&](const QString &sql, const QVariantMap &values) {
            QStringList out;
            Query query;
            query.setDirectory(files.dir());
            query.setSql(sql);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                query.bindValue(it.key(), it.value());
            query.open();
            for (; !query.eof(); query.next())
                for (int i = 0; i < query.columnNames().size(); ++i) {
                    const QVariant v = query.value(i);
                    out << QStringLiteral("%1 %2:%3|%4")
                               .arg(query.columnNames().at(i).toLower(), QString::fromLatin1(v.typeName()),
                                    v.isNull() ? QStringLiteral("<nulo>") : QString::fromLatin1(v.toByteArray().toHex()),
                                    QString::fromLatin1(query.utf8(i).toByteArray().toHex()));
                }
            return out;
        };
        const auto readAll = [&] {
            QStringList out = read(QStringLiteral("SELECT cod_cli, nom_cli, end_cli, ani_cli, lim_cli, ROT_CLI FROM TbCli ORDER BY cod_cli"), {});
            out << read(QStringLiteral("SELECT * FROM TbTipos ORDER BY cod"), {});
            for (const QString &text : texts)
                out << text + QStringLiteral(" found: ")
                    << read(QStringLiteral("SELECT cod_cli FROM TbCli WHERE nom_cli = :Nome AND end_cli <> :Outro"),
                            {{"Nome", text}, {"outro", "'; \\"}});
            for (const QByteArray &value : bytes)
                out << QString::fromLatin1(value.toHex()) + QStringLiteral(" found: ")
                    << read(QStringLiteral("SELECT cod, ok FROM TbTipos WHERE dados = :Dados OR nota = :Nota"), {{"Dados", value}, {"Nota", QVariant()}});
            return out;
        };
        const QStringList want = readAll();
        QVERIFY(want.contains(QStringLiteral("nom_cli QString:%1|%1").arg(QString::fromLatin1(QByteArray("tab\there").toHex()))));
        QStringList got;
        PgEngine::mount(root, server.address);
        try {
            got = readAll();
        } catch (...) {
            StorageEngine::unmount(root);
            throw;
        }
        StorageEngine::unmount(root);
        QCOMPARE(got, want);
        )
    }
};

REMETIX_TEST(PgCopyTextTest)
#include "PgCopyTextTest.moc"
