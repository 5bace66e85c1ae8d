#pragma once

#include "ui/KeyHook.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// "Aviso de Backup não executado há mais de 3 dias": shown by the exit when
// the working company's last backup is old; "&Backup agora" runs the main
// window's backup command and closes the reminder, so the exit goes on.
class TForAvisoBackup : public QDialog
{
    Q_OBJECT
public:
    TForAvisoBackup(const QDateTime &lastBackup, std::function<void()> backupNow, QWidget *parent = nullptr);
    ~TForAvisoBackup() override;

    // Today at midnight minus the last backup is more than 3 days; a
    // missing date always is.
    static bool due(const QDateTime &lastBackup, const QDate &today);

    QLabel *LbBackup;
    QPushButton *btBackup;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    bool filterKey(QKeyEvent *event);
    void btBackupClick();

    std::function<void()> backupNow_;
    KeyHookHold hook_;
};

// The exit's step: with a working company whose last backup is due, shows
// the reminder modally. Errors reading the date are ignored.
namespace BackupReminder {
void remindIfDue(QWidget *parent, const std::function<void()> &backupNow);
}
