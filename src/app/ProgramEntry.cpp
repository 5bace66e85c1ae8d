/*
 * Runs the program's start-up and owns what it builds: the installation, the hidden main window,
 * the opening window and the global table module. start goes through the configuration, the
 * first-start dialog, a sweep of a half-done restore, the window registrations, the session marker
 * and the global tables, ending at the password panel. On any failure it asks AppLifetime to end
 * with a code and returns false. registerWindows ties menu entry names to factories, and
 * backupSetup gives the backup job callbacks that drop and rebuild the table modules.
 */
#include "app/ProgramEntry.h"

#include "access/UniNiv.h"
#include "access/UniOpr.h"
#include "access/UniPer.h"
#include "app/AppLifetime.h"
#include "app/FirstStart.h"
#include "app/SessionMarker.h"
#include "app/UniApr.h"
#include "app/UniLiberar.h"
#include "app/UniPri.h"
#include "app/UniSen.h"
#include "app/UniTrava.h"
#include "backup/Backup.h"
#include "backup/RestoreWorkFolder.h"
#include "backup_ui/UniBac.h"
#include "core/OpenTableRegister.h"
#include "core/OperatorService.h"
#include "core/UniKernix.h"
#include "clients_ui/UniCli.h"
#include "clients_ui/UniImpCli.h"
#include "clients_ui/UniTit.h"
#include "export_ui/UniExp.h"
#include "companies_ui/UniEmp.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "ui/MdiChild.h"
#include "ui/WindowPlacement.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "labels_ui/UniCfEtq.h"
#include "labels_ui/UniImp.h"
#include "labels_ui/Unietq.h"
#include "postal_ui/UCep.h"
#include "utilities_ui/UniCalc.h"
#include "utilities_ui/UniPerso.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

ProgramEntry::ProgramEntry(const QString &executablePath, const QStringList &arguments)
    : arguments_(arguments), installation_(executablePath)
{
    AppLifetime::reset();
}

ProgramEntry::~ProgramEntry()
{
    // The handlers are cleared first because the print handler captures this and reaches main_,
    // which is destroyed below.
    TForEtq::setPrintHandler({});
    TForPerso::setAppliedHandler({});
    delete opening_.data();
    main_.reset();
    TTabEmpresa::replace(nullptr);
    global_.reset();
    // Puts back the override that was installed before this one, or nullptr if start never reached
    // that step.
    Seam<SupervisorOverride>::install(previousOverride_);
    WindowPlacement::setConfigFile(QString());
    installation_.finish();
}

int ProgramEntry::exitCode() const { return AppLifetime::exitCode(); }

void ProgramEntry::registerWindows()
{
    main_->registerWindow(QStringLiteral("Cld_Arq"), [] { return new TForPer; });
    main_->registerWindow(QStringLiteral("EmpArq"), MdiChild::readyOrNull<TForEmp>);
    main_->registerWindow(QStringLiteral("CadMen"), MdiChild::readyOrNull<TForCli>);
    main_->registerWindow(QStringLiteral("ImpCli"), [] { return openClientImport(); });
    main_->registerWindow(QStringLiteral("bForCep"), MdiChild::readyOrNull<TForCep>);
    main_->registerWindow(QStringLiteral("EtqMen"), MdiChild::readyOrNull<TForEtq>);
    TForPri *main = main_.get();
    main_->registerWindow(QStringLiteral("OprArq"), [main] {
        auto *window = new TForOpr;
        // A switch request brings an existing password-change window to the front instead of
        // opening a second one. A new one that refuses is deleted without being shown.
        QObject::connect(window, &TForOpr::switchRequested, main, [main] {
            for (QMdiSubWindow *frame : main->area()->subWindowList())
                if (qobject_cast<TForSen *>(frame->widget())) {
                    main->area()->setActiveSubWindow(frame);
                    return;
                }
            auto *change = new TForSen;
            if (change->refused()) {
                delete change;
                return;
            }
            QMdiSubWindow *frame = main->area()->addSubWindow(change);
            frame->setAttribute(Qt::WA_DeleteOnClose);
            frame->show();
        });
        // Panel 2 shows the session operator's name, and the password-levels command is enabled or
        // disabled again for the new operator.
        QObject::connect(window, &TForOpr::sessionOperatorChanged, main, [main](const QString &name) {
            main->panel(2)->setText(name);
            main->setPasswordLevelsEnabled();
        });
        return window;
    });
    main_->registerWindow(QStringLiteral("TitArq"), MdiChild::readyOrNull<TForTit>);
    main_->registerWindow(QStringLiteral("ExpOut"), [] { return new TForExp; });
    main_->registerWindow(QStringLiteral("NivArq"), MdiChild::readyOrNull<TForNiv>);
    main_->registerWindow(QStringLiteral("ImpArq"), [] { return new TForImp; });
    // Label printing opens its configuration window inside the main window's MDI area, given the
    // window that holds the label models.
    TForEtq::setPrintHandler([this](TForEtq *models) -> QWidget * { return TForCfEtq::openIn(main_->area(), models); });
    main_->registerCommand(QStringLiteral("CalcArq"), [main] { TForCalc::open(main); });
    main_->registerWindow(QStringLiteral("PerArq"), [] { return new TForPerso; });
    TForPerso::setAppliedHandler([main] {
        main->applyBackground();
        main->applyToolBar();
        main->updateCompanyCommands();
    });
    const QString config = installation_.configFile();
    main_->registerWindow(QStringLiteral("Trv_con"), [config] { return new TForTrava(config); });
    // Modal: it runs here and leaves no child window behind.
    main_->registerWindow(QStringLiteral("BacArq"), [this, config]() -> QWidget * {
        // All child windows close first, because the backup job may free and rebuild the global
        // and company table modules through backupSetup's callbacks.
        main_->area()->closeAllSubWindows();
        TForBac window(backupSetup(), config, main_.get());
        window.exec();
        return nullptr;
    });
}

BackupJob::Setup ProgramEntry::backupSetup()
{
    const SessionValues &s = Session::values();
    BackupJob::Setup setup;
    setup.programDir = s.ProgramDir;
    setup.exeDir = s.ExeDir;
    setup.operatorCode = s.OperatorCode;
    setup.operatorName = s.OperatorName;
    // An empty company directory means no working company is chosen, so the job gets 0 instead of
    // the session's code.
    setup.workingCompany = s.CompanyDir.isEmpty() ? 0 : s.CompanyCode;
    setup.modules.freeGlobal = [this] { global_.reset(); };
    setup.modules.createGlobal = [this] {
        global_ = std::make_unique<TTabPadroes>();
        if (!global_->create()) {
            global_.reset();
            Kernix::TrataErro(QStringLiteral("Não foi possível abrir as tabelas padrões.\r\nO sistema será terminado!"), QString());
            AppLifetime::requestEnd(1);
            return false;
        }
        // Closing the tables let go of this run's presence record: it is
        // held again so that other computers still see the operator.
        OperatorService::takePresence(global_->TbOprLog, Session::values().OperatorCode);
        OperatorService::findSessionOperator();
        return true;
    };
    setup.modules.freeCompany = [] { TTabEmpresa::replace(nullptr); };
    setup.modules.createCompany = [] {
        const SessionValues &s = Session::values();
        auto *module = new TTabEmpresa;
        TTabEmpresa::replace(module);
        // A company that is its own central is opened with 0 as its central code.
        const bool opened = module->create(s.CompanyCode, s.CentralCode == s.CompanyCode ? 0 : s.CentralCode);
        // The open-table register is renewed and TbEmp is put back on the session company whether
        // or not the opening worked. Only a failure ends the program, with code 1.
        OpenTableRegister::renew();
        if (TTabPadroes *global = TTabPadroes::instance())
            global->TbEmp.locate(QStringLiteral("cod_emp"), {s.CompanyCode});
        if (!opened) {
            Kernix::TrataErro(QStringLiteral("Não foi possível abrir as tabelas da empresa em uso.\r\nO sistema será terminado!"), QString());
            AppLifetime::requestEnd(1);
        }
        return opened;
    };
    return setup;
}

bool ProgramEntry::start()
{
    // No data root yet: the first start offers to make or find one rather
    // than end on the missing tables.
    if (!installation_.dataRootFound()) {
        FirstStartWindow first(installation_, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("remetix-cli")));
        // Leaving the first-start dialog ends the program with code 0, not as an error.
        if (first.exec() != QDialog::Accepted) {
            AppLifetime::requestEnd(0);
            return false;
        }
    }
    if (!installation_.start()) {
        AppLifetime::requestEnd(1);
        return false;
    }
    // The previous override is kept so the destructor can install it again.
    previousOverride_ = Seam<SupervisorOverride>::install(&override_);
    WindowPlacement::setConfigFile(installation_.configFile());
    // A restore killed half-way is finished or undone before any table is
    // opened, so this run never works on a mix of old and restored files.
    RestoreWorkFolder::sweep(TBackupFile().temporaryFolder());

    // The main window is built and kept hidden, so the factories are registered before any login.
    main_ = std::make_unique<TForPri>();
    registerWindows();
    main_->hide();

    SessionValues &session = Session::values();
    // Only a first argument equal to LIBERAR, in any letter case, sets the switch, and it also
    // sets IntegrityCheckMode to 1.
    session.LiberarSwitch = !arguments_.isEmpty() && arguments_.first().toUpper() == QLatin1String("LIBERAR");
    session.IntegrityCheckMode = session.LiberarSwitch ? 1 : 0;

    // A marker left by a run that did not end cleanly opens the release dialog, unless LIBERAR was
    // given. With LIBERAR, create overwrites the existing marker.
    if (SessionMarker::exists() && session.IntegrityCheckMode == 0) {
        auto *dialog = new TForLiberar;
        dialog->exec();
    } else if (!SessionMarker::create()) {
        Messages::error(QStringLiteral("Impossível criar arquivo de log de sessão:\r\n") + SessionMarker::path()
                        + QStringLiteral("\r\n") + QStringLiteral("Aplicação será encerrada."));
        AppLifetime::requestEnd(1);
        return false;
    }
    // Pending events run before the check, so an end requested by the release dialog or anything
    // else is seen here.
    QCoreApplication::processEvents();
    if (AppLifetime::endRequested())
        return false;

    opening_ = new TForApr(main_.get());
    opening_->show();
    // The opening window is painted at once so it stays visible while the global tables open.
    opening_->repaint();

    global_ = std::make_unique<TTabPadroes>();
    const bool created = global_->create();
    // The operator name and password are cleared whether or not the tables opened, so the login
    // panel starts empty.
    session.OperatorName.clear();
    session.OperatorPassword.clear();
    if (!created) {
        global_.reset();
        AppLifetime::requestEnd(1);
        return false;
    }
    opening_->showPasswordPanel();
    return !AppLifetime::endRequested();
}
