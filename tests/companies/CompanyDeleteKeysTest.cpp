// Deleting a company forgets the verified structures of its files, under the
// key relative to the data root and under the full paths older runs wrote.
#include "CompanyFixture.h"

#include "companies/CompanyRules.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QTest>

#include <memory>

namespace {

// Refreshes first so rows added or removed through other cursors are seen, then returns tab_est of
// every row in table order.
QStringList keys(Table &ver)
{
    ver.refresh();
    QStringList list;
    for (ver.first(); !ver.eof(); ver.next())
        list << ver.asString(QStringLiteral("tab_est"));
    return list;
}

} // namespace

class CompanyDeleteKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void deleteForgetsEveryKeyOfThatCompanyOnly()
    {
        CompanyFixture fx;
        QVERIFY(fx.start());
        fx.addCompany(7, QStringLiteral("SETE"));
        fx.addCompany(70, QStringLiteral("SETENTA"));
        QVERIFY(fx.work(7));
        QVERIFY(fx.work(70));
        Table &ver = fx.global().TbVerEstru;
        const QStringList older{
            QStringLiteral("F:\\DADOS\\TABELAS\\007\\TBCLI2.DB"),
            QStringLiteral("/MNT/REDE/DADOS/TABELAS/007/TBLOG.DB"),
            QStringLiteral("\\\\SERVIDOR\\DADOS\\TABELAS\\070\\TBTIT.DB"),
            QStringLiteral("F:\\DADOS\\TABELAS\\0070\\TBCLI.DB"),
            QStringLiteral("F:\\DADOS\\TABELAS\\TBEMP.DB"),
        };
        for (const QString &key : older) {
            ver.append();
            ver.setValue(QStringLiteral("tab_est"), key);
            ver.setValue(QStringLiteral("ver_est"), 1);
            ver.post();
        }
        const QStringList before = keys(ver);
        QVERIFY(before.contains(QStringLiteral("TABELAS\\007\\TBCLI.DB")));
        QVERIFY(before.contains(QStringLiteral("TABELAS\\070\\TBCLI.DB")));

        ScriptedMessages messages;
        QVERIFY(CompanyRules(fx.global()).remove(7));
        QVERIFY(messages.shown().isEmpty());
        QStringList expected;
        for (const QString &key : before) {
            QString path = key;
            // Forward slashes become backslashes, so "/MNT/REDE/.../007/TBLOG.DB" is matched too;
            // "\0070\" does not match "\007\" because a 0, not a backslash, follows 007.
            path.replace(QLatin1Char('/'), QLatin1Char('\\'));
            if (!path.contains(QStringLiteral("TABELAS\\007\\")))
                expected << key;
        }
        // At least four keys must go (the two older ones of company 7 plus those written by
        // working on it), so an empty removal cannot pass.
        QVERIFY(expected.size() < before.size() - 3);
        QStringList after = keys(ver);
        after.sort();
        expected.sort();
        QCOMPARE(after, expected);
        QVERIFY(after.contains(QStringLiteral("F:\\DADOS\\TABELAS\\0070\\TBCLI.DB")));
    }
};

REMETIX_TEST(CompanyDeleteKeysTest)
#include "CompanyDeleteKeysTest.moc"
