/*
 * Shows the integrity checker's report, read-only, in a dialog that deletes itself when closed.
 * The report is read at the first show only. Limpar empties both the stored report and the view,
 * and Sair accepts.
 */
#include "app/UniVerResult.h"

#include "core/IntegrityChecker.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForVerResult::TForVerResult(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ForVerResult"));
    setWindowTitle(QStringLiteral("Resultado da Verificação"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 380);
    auto *layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont small = Memo->font();
    // The font is two points smaller but never below 6: 10 gives 8, and 7 gives 6.
    small.setPointSize(qMax(6, small.pointSize() - 2));
    Memo->setFont(small);
    layout->addWidget(Memo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtLimpar = new QPushButton(QStringLiteral("&Limpar"), this);
    BtSair = new QPushButton(QStringLiteral("&Sair"), this);
    buttons->addWidget(BtLimpar);
    buttons->addWidget(BtSair);
    layout->addLayout(buttons);
    connect(BtSair, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtLimpar, &QPushButton::clicked, this, &TForVerResult::BtLimparClick);
}

void TForVerResult::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Read once: a later activation (after a message box) must not append
    // the report a second time.
    if (loaded_)
        return;
    loaded_ = true;
    const QString report = IntegrityChecker::readReport();
    if (report.isEmpty())
        return;
    // Example: "a\r\nb\r\n" splits into "a\r", "b\r" and "". The empty last piece is dropped and
    // each trailing \r is chopped, giving two lines.
    QStringList lines = report.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        Memo->appendPlainText(line);
    }
}

void TForVerResult::BtLimparClick()
{
    IntegrityChecker::clearReport();
    Memo->clear();
}
