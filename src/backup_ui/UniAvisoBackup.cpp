/*
 * Builds the backup reminder and decides when it is due. remindIfDue reads the working company's
 * last backup date from the global TbEmp table and asks due whether more than three days have
 * passed. Only then does it hide the calling window and run the reminder modally. While the
 * reminder is shown, a key hook routes keys to filterKey; the hook is installed on each show and
 * released in done or in the destructor.
 */
#include "backup_ui/UniAvisoBackup.h"

#include "core/Clock.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TForAvisoBackup::TForAvisoBackup(const QDateTime &lastBackup, std::function<void()> backupNow, QWidget *parent)
    : QDialog(parent, Qt::Tool), backupNow_(std::move(backupNow))
{
    setObjectName(QStringLiteral("ForAvisoBackup"));
    setWindowTitle(QStringLiteral("Aviso de Backup não executado há mais de 3 dias"));
    setModal(true);
    auto *layout = new QHBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Im_Backup"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);
    layout->addWidget(picture);
    auto *text = new QVBoxLayout;
    layout->addLayout(text);
    auto *heading = new QLabel(QStringLiteral("ATENÇÃO:"), this);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    heading->setFont(big);
    text->addWidget(heading);
    text->addWidget(new QLabel(QStringLiteral("O Backup desta empresa não é realizado há mais de 3 dias!"), this));
    auto *paragraph = new QLabel(QStringLiteral("O Backup atualizado é a sua ÚNICA garantia de recuperação de dados em caso de "
                                                "falhas ou panes no seu equipamento."),
                                 this);
    paragraph->setWordWrap(true);
    text->addWidget(paragraph);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Data do último Backup:"), this));
    LbBackup = new QLabel(QStringLiteral("Nunca efetuado!"), this);
    LbBackup->setObjectName(QStringLiteral("LbBackup"));
    LbBackup->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont bold = LbBackup->font();
    bold.setBold(true);
    LbBackup->setFont(bold);
    row->addWidget(LbBackup);
    row->addStretch();
    text->addLayout(row);
    btBackup = new QPushButton(QStringLiteral("&Backup agora"), this);
    btBackup->setObjectName(QStringLiteral("btBackup"));
    btBackup->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btBackup);
    text->addLayout(buttons);
    // The label keeps "Nunca efetuado!" for an invalid date and for one on 30/12/1899, both
    // counted as no backup.
    if (lastBackup.isValid() && lastBackup.date() != QDate(1899, 12, 30))
        LbBackup->setText(lastBackup.toString(QStringLiteral("dd/MM/yyyy")));
    connect(btBackup, &QPushButton::clicked, this, &TForAvisoBackup::btBackupClick);
}

TForAvisoBackup::~TForAvisoBackup() { hook_.release(); }

bool TForAvisoBackup::due(const QDateTime &lastBackup, const QDate &today)
{
    if (!lastBackup.isValid())
        return true;
    // Time of day counts. A backup at 10:00 four days before today lies 3 days 14 hours before
    // today's midnight, so it is due. One at midnight exactly three days before is 259200 seconds
    // back, not more, so it is not.
    const qint64 seconds = lastBackup.secsTo(QDateTime(today, QTime(0, 0)));
    return seconds > 3 * 24 * 3600;
}

void TForAvisoBackup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Installed on show rather than in the constructor, so keys are only taken while the reminder
    // is on screen.
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
}

void TForAvisoBackup::done(int result)
{
    // Accept and reject both pass here, so the hook goes before the dialog closes.
    hook_.release();
    QDialog::done(result);
}

bool TForAvisoBackup::filterKey(QKeyEvent *event)
{
    // Tab, Return and Enter all press "&Backup agora"; a key this returns true for is consumed.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btBackup->click();
        return true;
    case Qt::Key_Escape:
        // Escape only closes the reminder when the active window has an object name; otherwise the
        // key passes on.
        if (QApplication::activeWindow() && !QApplication::activeWindow()->objectName().isEmpty()) {
            reject();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TForAvisoBackup::btBackupClick()
{
    if (backupNow_)
        backupNow_();
    // The backup window closes the reminder behind it: the exit goes on.
    accept();
}

namespace BackupReminder {

void remindIfDue(QWidget *parent, const std::function<void()> &backupNow)
{
    const SessionValues &session = Session::values();
    TTabPadroes *global = TTabPadroes::instance();
    // Without a working company folder or the global tables there is nothing to check and no
    // reminder.
    if (session.CompanyDir.isEmpty() || !global)
        return;
    QDateTime last;
    try {
        Table &companies = global->TbEmp;
        // Refreshed first, so the date read is the one stored now; a company not found or a
        // DbError ends quietly.
        companies.refresh();
        if (!companies.locate(QStringLiteral("cod_emp"), {session.CompanyCode}))
            return;
        last = companies.value(QStringLiteral("bac_emp")).toDateTime();
    } catch (const DbError &) {
        return;
    }
    if (!TForAvisoBackup::due(last, Clocks::current().today()))
        return;
    // The parent is hidden before the reminder runs and is not shown again here; the reminder
    // itself has no parent.
    if (parent)
        parent->hide();
    TForAvisoBackup reminder(last, backupNow, nullptr);
    reminder.exec();
}

} // namespace BackupReminder
