/*
 * Installs services that fail the running test whenever a message box, file dialog or input box
 * appears that no test scripted. Each fake reports through unexpected, then answers as a dismissed
 * box would: with the buttons' default, an empty file name, or the proposal with ok set to false.
 * A box raised outside any test function is printed to stderr and recorded in a flag, which
 * seenOutsideTests reports.
 */
#include "testsupport/UnscriptedBoxes.h"

#include "core/FileDialogs.h"
#include "core/InputBox.h"
#include "core/Messages.h"

#include <QTest>

#include <cstdio>

namespace {

bool &outside()
{
    // A function-local static, so the flag lives for the whole run and stays false until a box
    // appears outside a test function.
    static bool seen = false;
    return seen;
}

void unexpected(const QString &kind, const QString &text)
{
    const QByteArray shown = (QStringLiteral("unscripted ") + kind + QStringLiteral(": ")
                              + Messages::displayText(text)).toUtf8();
    if (QTest::currentTestFunction()) {
        QTest::qFail(shown.constData(), __FILE__, __LINE__);
        return;
    }
    std::fprintf(stderr, "%s (outside any test function)\n", shown.constData());
    outside() = true;
}

class FailingMessages : public MessageService
{
public:
    MsgAnswer ask(const MessageRequest &request) override
    {
        unexpected(QStringLiteral("message box"), request.text);
        return Messages::defaultAnswer(request.buttons);
    }
};

class FailingFileDialogs : public FileDialogService
{
public:
    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        unexpected(QStringLiteral("open dialog"), caption);
        return {};
    }
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        unexpected(QStringLiteral("save dialog"), caption);
        return {};
    }
    QString existingDirectory(QWidget *, const QString &caption, const QString &) override
    {
        unexpected(QStringLiteral("folder dialog"), caption);
        return {};
    }
};

class FailingInputBox : public InputBoxService
{
public:
    QString ask(const QString &caption, const QString &prompt, const QString &proposal, bool *ok) override
    {
        unexpected(QStringLiteral("input box"), caption + QStringLiteral(" / ") + prompt);
        if (ok)
            *ok = false;
        return proposal;
    }
};

} // namespace

void UnscriptedBoxes::install()
{
    // Statics, so the pointers handed to each Seam stay valid for the rest of the process; a
    // second call installs the same objects again.
    static FailingMessages messages;
    static FailingFileDialogs fileDialogs;
    static FailingInputBox inputBox;
    Seam<MessageService>::install(&messages);
    Seam<FileDialogService>::install(&fileDialogs);
    Seam<InputBoxService>::install(&inputBox);
}

bool UnscriptedBoxes::seenOutsideTests() { return outside(); }
