/*
 * Checks CompanyOptions without a database. It covers the cfg and lfc strings of a new company and
 * how short stored strings are completed. It checks that setting flags and applyFixed change only
 * their own positions, which single-position changes make differsForModule true, and which type
 * companyType stores for a modality.
 */
#include "companies/CompanyOptions.h"
#include "testsupport/TestMain.h"

#include <QTest>

class CompanyOptionsTest : public QObject
{
    Q_OBJECT
private slots:
    void newCompanyHasFlagsOffAndFixedValues()
    {
        const CompanyOptions o = CompanyOptions::forNewCompany();
        QCOMPARE(o.cfg().size(), CompanyOptions::cfgLength);
        QCOMPARE(o.lfc(), QStringLiteral("NNNNNNNN0NNNNNNNNNN0"));
        const QString cfg = o.cfg();
        QCOMPARE(cfg.mid(6, 1), QStringLiteral("S"));
        QCOMPARE(cfg.mid(9, 1), QStringLiteral("N"));
        QCOMPARE(cfg.mid(11, 1), QStringLiteral("9"));
        QCOMPARE(cfg.mid(20, 6), QStringLiteral(" B    "));
        QCOMPARE(cfg.mid(27, 2), QStringLiteral(" N"));
        QCOMPARE(cfg.mid(72, 1), QStringLiteral("0"));
        QCOMPARE(cfg.mid(75, 2), QStringLiteral("  "));
        QCOMPARE(cfg.mid(82, 1), QStringLiteral(" "));
        // Together with the check on index 6 above, exactly one 'S' means every other cfg position
        // of a new company is off.
        QCOMPARE(cfg.count(QLatin1Char('S')), 1);
    }

    // The sibling programs' positions survive a save from this window.
    void shownBoxesWriteOnlyTheirPositions()
    {
        // Starting from all 'S' makes any position the save writes visible: only indices 0, 4 and
        // 9 may come out 'N', and the "XYZ" at indices 20 to 22 must survive.
        QString cfg(CompanyOptions::cfgLength, QLatin1Char('S'));
        cfg[9] = QLatin1Char('S');
        cfg.replace(20, 3, QStringLiteral("XYZ"));
        CompanyOptions o(cfg, QStringLiteral("SSSSSSSSSSSSSSSSSSS1"));
        o.setCfgFlag(CompanyOptions::CodCli, false);
        o.setCfgFlag(CompanyOptions::Issqn, false);
        o.applyFixed();
        QString expected = cfg;
        expected[0] = QLatin1Char('N');
        expected[4] = QLatin1Char('N');
        expected[9] = QLatin1Char('N');
        QCOMPARE(o.cfg(), expected);
        // In lfc the first five positions come out 'N' while the rest, the trailing '1' included,
        // stay as given.
        QCOMPARE(o.lfc(), QStringLiteral("NNNNNSSSSSSSSSSSSSS1"));
    }

    void shortStoredStringsAreCompleted()
    {
        // Only three of cfgLength characters are given: they are kept and the rest is filled with
        // new-company values, index 21 'B' among them; an empty lfc becomes the new company's lfc.
        const CompanyOptions o(QStringLiteral("SNS"), QString());
        QCOMPARE(o.cfg().left(3), QStringLiteral("SNS"));
        QCOMPARE(o.cfg().size(), CompanyOptions::cfgLength);
        QCOMPARE(o.cfg().mid(21, 1), QStringLiteral("B"));
        QCOMPARE(o.lfc(), CompanyOptions::forNewCompany().lfc());
    }

    // The working company's data module is made again only for the positions
    // it depends on: cfg 5, 6, 12, 29 and lfc 6, 8.
    void onlyModulePositionsAskForANewModule()
    {
        const CompanyOptions base = CompanyOptions::forNewCompany();
        const auto flipped = [](QString s, int position) {
            // Positions are 1-based, so index position - 1 is swapped between 'X' and 'Y', which
            // changes it whatever character was there before.
            s[position - 1] = s.at(position - 1) == QLatin1Char('X') ? QLatin1Char('Y') : QLatin1Char('X');
            return s;
        };
        for (int p = 1; p <= CompanyOptions::cfgLength; ++p) {
            const CompanyOptions changed(flipped(base.cfg(), p), base.lfc());
            // For example, flipping cfg position 5 must report a difference and flipping position
            // 4 must not.
            QCOMPARE(base.differsForModule(changed), p == 5 || p == 6 || p == 12 || p == 29);
        }
        for (int p = 1; p <= CompanyOptions::lfcLength; ++p) {
            const CompanyOptions changed(base.cfg(), flipped(base.lfc(), p));
            QCOMPARE(base.differsForModule(changed), p == 6 || p == 8);
        }
    }

    void simplesNacionalStoresGeneralUnlessNotTaxpayer_data()
    {
        QTest::addColumn<QString>("lfc19");
        QTest::addColumn<QString>("modality");
        QTest::addColumn<QString>("stored");
        QTest::newRow("micro") << "N" << "M" << "M";
        QTest::newRow("simples micro") << "S" << "M" << "G";
        QTest::newRow("simples non taxpayer") << "S" << "0" << "0";
    }
    void simplesNacionalStoresGeneralUnlessNotTaxpayer()
    {
        QFETCH(QString, lfc19);
        QFETCH(QString, modality);
        QFETCH(QString, stored);
        QString lfc = CompanyOptions::forNewCompany().lfc();
        // Index 18 is lfc position 19, the only one the rows vary. With 'S' there, modality 'M' is
        // stored as 'G' but '0' stays '0'. With 'N', 'M' stays 'M'.
        lfc[18] = lfc19.at(0);
        const CompanyOptions o(QString(), lfc);
        QCOMPARE(o.companyType(modality.at(0)), stored);
    }
};

REMETIX_TEST(CompanyOptionsTest)
#include "CompanyOptionsTest.moc"
