#include "app/ProgramEntry.h"

#include "access/UniNiv.h"
#include "access/UniOpr.h"
#include "access/UniPer.h"
#include "app/AppLifetime.h"
#include "app/SessionMarker.h"
#include "app/UniApr.h"
#include "app/UniLiberar.h"
#include "app/UniPri.h"
#include "app/UniSen.h"
#include "app/UniTrava.h"
#include "backup/Backup.h"
#include "backup/RestoreWorkFolder.h"
#include "clients_ui/UniCli.h"
#include "companies_ui/UniEmp.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "ui/WindowPlacement.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "labels_ui/UniCfEtq.h"
#include "labels_ui/UniImp.h"
#include "labels_ui/Unietq.h"

#include <QApplication>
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
    TForEtq::setPrintHandler({});
    delete opening_.data();
    main_.reset();
    TTabEmpresa::replace(nullptr);
    global_.reset();
    Seam<SupervisorOverride>::install(previousOverride_);
    WindowPlacement::setConfigFile(QString());
    installation_.finish();
}

int ProgramEntry::exitCode() const { return AppLifetime::exitCode(); }

void ProgramEntry::registerWindows()
{
    main_->registerWindow(QStringLiteral("Cld_Arq"), [] { return new TForPer; });
    main_->registerWindow(QStringLiteral("EmpArq"), []() -> QWidget * {
        auto *window = new TForEmp;
        if (window->ready())
            return window;
        delete window;
        return nullptr;
    });
    main_->registerWindow(QStringLiteral("CadMen"), []() -> QWidget * {
        auto *window = new TForCli;
        if (window->ready())
            return window;
        delete window;
        return nullptr;
    });
    main_->registerWindow(QStringLiteral("EtqMen"), []() -> QWidget * {
        auto *window = new TForEtq;
        if (window->ready())
            return window;
        delete window;
        return nullptr;
    });
    TForPri *main = main_.get();
    main_->registerWindow(QStringLiteral("OprArq"), [main] {
        auto *window = new TForOpr;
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
        QObject::connect(window, &TForOpr::sessionOperatorChanged, main, [main](const QString &name) {
            main->panel(2)->setText(name);
            main->setPasswordLevelsEnabled();
        });
        return window;
    });
    main_->registerWindow(QStringLiteral("NivArq"), [] { return new TForNiv; });
    main_->registerWindow(QStringLiteral("ImpArq"), [] { return new TForImp; });
    TForEtq::setPrintHandler([this](TForEtq *models) -> QWidget * { return TForCfEtq::openIn(main_->area(), models->currentModel()); });
    const QString config = installation_.configFile();
    main_->registerWindow(QStringLiteral("Trv_con"), [config] { return new TForTrava(config); });
}

bool ProgramEntry::start()
{
    if (!installation_.start()) {
        AppLifetime::requestEnd(1);
        return false;
    }
    previousOverride_ = Seam<SupervisorOverride>::install(&override_);
    WindowPlacement::setConfigFile(installation_.configFile());
    // A restore killed half-way is finished or undone before any table is
    // opened, so this run never works on a mix of old and restored files.
    RestoreWorkFolder::sweep(TBackupFile().temporaryFolder());

    main_ = std::make_unique<TForPri>();
    registerWindows();
    main_->hide();

    SessionValues &session = Session::values();
    session.LiberarSwitch = !arguments_.isEmpty() && arguments_.first().toUpper() == QLatin1String("LIBERAR");
    session.IntegrityCheckMode = session.LiberarSwitch ? 1 : 0;

    if (SessionMarker::exists() && session.IntegrityCheckMode == 0) {
        auto *dialog = new TForLiberar;
        dialog->exec();
    } else if (!SessionMarker::create()) {
        Messages::error(QStringLiteral("Impossível criar arquivo de log de sessão:\r\n") + SessionMarker::path()
                        + QStringLiteral("\r\n") + QStringLiteral("Aplicação será encerrada."));
        AppLifetime::requestEnd(1);
        return false;
    }
    QCoreApplication::processEvents();
    if (AppLifetime::endRequested())
        return false;

    opening_ = new TForApr(main_.get());
    opening_->show();
    opening_->repaint();

    global_ = std::make_unique<TTabPadroes>();
    const bool created = global_->create();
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
