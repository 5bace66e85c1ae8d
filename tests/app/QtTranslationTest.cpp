#include "app/ProgramServices.h"
#include "testsupport/TestMain.h"

#include <QCoreApplication>
#include <QTest>

// Qt's own dialogs and standard buttons speak the users' language.
class QtTranslationTest : public QObject
{
    Q_OBJECT

private slots:
    void standardTextsArePortuguese()
    {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        {
            ProgramServices services;
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("Salvar"));
        }
        // The translations go with the services.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }
};

REMETIX_TEST(QtTranslationTest)
#include "QtTranslationTest.moc"
