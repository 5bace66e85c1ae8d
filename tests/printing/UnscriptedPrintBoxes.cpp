// The printing library's own boxes and save dialog, when no test scripted
// them (ScriptedPrintUi): each fails the running test at once with its text.
#include "printing/PrintFileDialogs.h"
#include "printing/PrintMessages.h"

#include <QTest>

namespace {

void unexpected(const QString &text)
{
    const QByteArray shown = text.toUtf8();
    if (QTest::currentTestFunction())
        QTest::qFail(shown.constData(), __FILE__, __LINE__);
    else
        qFatal("%s (outside any test function)", shown.constData());
}

class FailingPrintUi : public PrintMessages, public PrintFileDialogs
{
public:
    FailingPrintUi()
    {
        PrintMessages::install(this);
        PrintFileDialogs::install(this);
    }
    Answer ask(Icon, Buttons buttons, const QString &text) override
    {
        unexpected(QStringLiteral("unscripted printing box: ") + text);
        return buttons == Ok ? AnswerOk : AnswerYes;
    }
    QString saveFileName(const SaveRequest &request) override
    {
        unexpected(QStringLiteral("unscripted printing save dialog: ") + request.proposedName);
        return {};
    }
};

FailingPrintUi failing;

} // namespace
