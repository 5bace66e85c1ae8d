/*
 * Tests the adapters that carry the print module's requests to the program's message and
 * file-dialog services. ScriptedMessages scripts the message answers and records each message
 * shown. ScriptedSave answers the save dialog and records what it was asked. Each test builds
 * these before the adapter, and the adapter's requests are expected to reach them while they live.
 */
#include "app/PrintFileDialogsAdapter.h"
#include "app/PrintMessagesAdapter.h"
#include "core/FileDialogs.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QTest>

namespace {

// A FileDialogService that records the folder and filter handed to saveFileName and returns
// answer. It answers an empty string to every other dialog.
class ScriptedSave : public FileDialogService
{
public:
    ScriptedSave() : seam_(*this) {}
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &dir, const QString &filter) override
    {
        askedDir = dir;
        askedFilter = filter;
        return answer;
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    QString answer, askedDir, askedFilter;

private:
    // Made from *this, for as long as this object lives.
    ScopedSeam<FileDialogService> seam_;
};

} // namespace

class PrintAdaptersTest : public QObject
{
    Q_OBJECT

private slots:
    void messagesKeepIconButtonsAndAnswer()
    {
        ScriptedMessages messages;
        PrintMessagesAdapter adapter;
        messages.answer(MsgAnswer::No);
        // The print-side icon and buttons must arrive as MsgIcon and MsgButtons, and the scripted
        // No must come back as AnswerNo.
        QCOMPARE(adapter.ask(PrintMessages::Warning, PrintMessages::YesNo, QStringLiteral("Continuar?")), PrintMessages::AnswerNo);
        QCOMPARE(messages.shown().last().icon, MsgIcon::Warning);
        QCOMPARE(messages.shown().last().buttons, MsgButtons::YesNo);
        QCOMPARE(adapter.ask(PrintMessages::Error, PrintMessages::Ok, QStringLiteral("Falhou")), PrintMessages::AnswerOk);
        QCOMPARE(messages.shown().last().icon, MsgIcon::Error);
    }

    void saveDialogGetsTheFilterSelectedKindFirstAndTheSuffix()
    {
        ScriptedSave dialogs;
        PrintFileDialogsAdapter adapter;
        PrintFileDialogs::SaveRequest request;
        request.filter = QStringLiteral("Relatório|*.raf|Texto|*.txt;*.prn");
        request.selectedFilter = 1;
        request.defaultSuffix = QStringLiteral("txt");
        request.directory = QStringLiteral("/tmp/rel");
        request.proposedName = QStringLiteral("etiquetas");
        dialogs.answer = QStringLiteral("/tmp/rel/saida");
        QCOMPARE(adapter.saveFileName(request), QStringLiteral("/tmp/rel/saida.txt"));
        // Filter pairs "name|patterns" become Qt filters, with ';' turned into spaces.
        // selectedFilter 1 counts from zero, so the Texto pair is moved to the front.
        QCOMPARE(dialogs.askedFilter, QStringLiteral("Texto (*.txt *.prn);;Relatório (*.raf)"));
        // The folder passed on is directory joined with proposedName.
        QCOMPARE(dialogs.askedDir, QStringLiteral("/tmp/rel/etiquetas"));
        dialogs.answer = QStringLiteral("/tmp/rel/saida.prn");
        // An answer without a suffix gets ".txt" from defaultSuffix. An answer already ending in
        // ".prn" is kept as is, and an empty answer, as from a cancel, stays empty.
        QCOMPARE(adapter.saveFileName(request), QStringLiteral("/tmp/rel/saida.prn"));
        dialogs.answer.clear();
        QVERIFY(adapter.saveFileName(request).isEmpty());
    }
};

REMETIX_TEST(PrintAdaptersTest)
#include "PrintAdaptersTest.moc"
