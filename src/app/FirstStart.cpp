/*
 * First-run dialog that either creates a new data installation, empty or with the demonstration
 * company, by running the command-line tool, or records an existing shared data folder in the
 * configuration. go checks the typed folder, makes it absolute against the home folder and accepts
 * the dialog only when the chosen action succeeds; a failure is shown and the dialog stays open
 * for another try or Sair.
 */
#include "app/FirstStart.h"

#include "core/FileDialogs.h"
#include "core/Installation.h"
#include "core/Messages.h"
#include "core/ProcessRunner.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

FirstStartWindow::FirstStartWindow(const Installation &installation, const QString &cliPath, QWidget *parent)
    : QDialog(parent), installation_(installation), cliPath_(cliPath)
{
    setObjectName(QStringLiteral("ForPrimeiroInicio"));
    setWindowTitle(QStringLiteral("Primeiro início"));
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(QString::fromUtf8("Nenhuma instalação de dados foi encontrada para este programa.\n"
                                               "Crie uma nova ou indique a pasta de dados compartilhada que o "
                                               "escritório já usa. A escolha será gravada em:\n")
                                 + installation.configFile(),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *group = new QGroupBox(QStringLiteral("O que deseja fazer?"), this);
    auto *groupLayout = new QVBoxLayout(group);
    Rd_Escolha = new QButtonGroup(this);
    const QStringList choices{QString::fromUtf8("Criar uma &nova instalação, vazia"),
                              QString::fromUtf8("Criar uma nova instalação com a empresa de &demonstração"),
                              QString::fromUtf8("Usar uma instalação &existente (pasta de dados compartilhada)")};
    // Radio ids are the list indexes, which go compares with NewEmpty, NewWithDemo and Existing,
    // so the order of choices must follow those values.
    for (int i = 0; i < choices.size(); ++i) {
        auto *radio = new QRadioButton(choices[i], group);
        Rd_Escolha->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    Rd_Escolha->button(NewEmpty)->setChecked(true);
    layout->addWidget(group);

    layout->addWidget(new QLabel(QStringLiteral("Pasta dos dados:"), this));
    auto *folderRow = new QHBoxLayout;
    Ed_Pasta = new QLineEdit(this);
    Ed_Pasta->setObjectName(QStringLiteral("Ed_Pasta"));
    BtProcurar = new QPushButton(QStringLiteral("&Procurar..."), this);
    BtProcurar->setAutoDefault(false);
    folderRow->addWidget(Ed_Pasta, 1);
    folderRow->addWidget(BtProcurar);
    layout->addLayout(folderRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtContinuar = new QPushButton(QStringLiteral("&Continuar"), this);
    BtSair = new QPushButton(QStringLiteral("&Sair"), this);
    BtContinuar->setDefault(true);
    // Only Continuar is the default button, so Enter in the folder box continues rather than
    // browsing or leaving.
    BtSair->setAutoDefault(false);
    buttons->addWidget(BtContinuar);
    buttons->addWidget(BtSair);
    layout->addLayout(buttons);

    connect(BtProcurar, &QPushButton::clicked, this, &FirstStartWindow::choose);
    connect(BtContinuar, &QPushButton::clicked, this, &FirstStartWindow::go);
    connect(BtSair, &QPushButton::clicked, this, &QDialog::reject);
}

void FirstStartWindow::choose()
{
    // Browsing starts from the typed folder, or from the home folder when the box is blank; a
    // cancelled choice leaves the box as it was.
    const QString start = Ed_Pasta->text().trimmed().isEmpty() ? QDir::homePath() : Ed_Pasta->text().trimmed();
    const QString folder = FileDialogs::existingDirectory(this, QStringLiteral("Pasta dos dados"), start);
    if (!folder.isEmpty())
        Ed_Pasta->setText(QDir::toNativeSeparators(folder));
}

void FirstStartWindow::go()
{
    const QString typed = Ed_Pasta->text().trimmed();
    if (typed.isEmpty()) {
        Messages::warning(QStringLiteral("Escolha a pasta dos dados."));
        Ed_Pasta->setFocus();
        return;
    }
    // A relative folder would depend on where the program was started from.
    const QString folder = QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(QDir::fromNativeSeparators(typed)));
    const int choice = Rd_Escolha->checkedId();
    // Any choice other than Existing creates a new installation, with the demonstration company
    // when NewWithDemo is checked.
    const bool done = choice == Existing ? useExisting(folder) : create(choice == NewWithDemo, folder);
    if (done)
        accept();
}

bool FirstStartWindow::create(bool withDemo, const QString &folder)
{
    // The tool gets the program folder, the init command, --demo when asked, then --write-config
    // and --data-root with the folder.
    QStringList arguments{QStringLiteral("--exe-dir"), installation_.exeDir(), QStringLiteral("init")};
    if (withDemo)
        arguments << QStringLiteral("--demo");
    arguments << QStringLiteral("--write-config") << QStringLiteral("--data-root") << folder;
    const ProcessResult result = Processes::run(cliPath_, arguments);
    // Success needs all three: the process started, finished, and returned exit code 0.
    if (result.started && result.finished && result.exitCode == 0)
        return true;
    // A tool that started explains the failure in its error output; one that never started is
    // explained by the runner's error text.
    const QString reason = result.started ? QString::fromUtf8(result.errorOutput).trimmed() : result.errorText;
    Messages::error(QString::fromUtf8("Não foi possível criar a instalação em %1:\r\n").arg(folder) + reason);
    return false;
}

bool FirstStartWindow::useExisting(const QString &folder)
{
    // The folder must already hold the system tables; nothing is created in it.
    if (!Installation::holdsSystemTables(folder)) {
        Messages::error(QString::fromUtf8("A pasta %1 não contém as tabelas do sistema (pasta \"Tabelas\").\r\n"
                                          "Escolha a pasta de dados compartilhada do escritório.")
                            .arg(folder));
        return false;
    }
    QString error;
    // writeDataRoot reports its failure through error, which is shown as it is.
    if (installation_.writeDataRoot(folder, &error))
        return true;
    Messages::error(error);
    return false;
}
