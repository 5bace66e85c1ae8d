#pragma once

#include <QDialog>

class Installation;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

// The first start: no data root is configured (or the one named is gone).
// The user creates a new installation (empty or with the demonstration
// company) in a folder of his choice, or points at an existing shared data
// root, and the configuration is written where this user's files live; or
// he leaves. A new installation is built by `remetix-cli init --write-config`
// (run through the process seam), so the window and the command line build
// and configure alike; an existing root is checked for the system tables.
class FirstStartWindow : public QDialog
{
    Q_OBJECT
public:
    enum Choice { NewEmpty = 0, NewWithDemo = 1, Existing = 2 };

    // cliPath: the command line beside the program.
    FirstStartWindow(const Installation &installation, const QString &cliPath, QWidget *parent = nullptr);

    QButtonGroup *Rd_Escolha;
    QLineEdit *Ed_Pasta;
    QPushButton *BtProcurar;
    QPushButton *BtContinuar;
    QPushButton *BtSair;

private:
    void choose();
    void go();
    bool create(bool withDemo, const QString &folder);
    bool useExisting(const QString &folder);

    const Installation &installation_;
    QString cliPath_;
};
