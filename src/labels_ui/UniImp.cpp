/*
 * Edits the text printer's settings and saves them for this workstation or for the operator. The
 * constructor builds a reports page and a cheques page, then loads the stored settings. Only after
 * that does it tie the calibration boxes to the port and address lists, so they show the offset of
 * the printer now named. Ok saves the settings to the store Cb_ConImp picks, then saves the offset
 * under the printer name, and closes the window only when both were kept. Keys reach handleKey
 * through the key hook, not through shortcuts.
 */
#include "labels_ui/UniImp.h"

#include "core/Session.h"
#include "labels/PrinterSetup.h"
#include "printing/CupsPrinterDevice.h"
#include "printing/PrinterModels.h"
#include "ui/FocusChain.h"
#include "ui/MdiChild.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Every settings file is read and written relative to this directory: the session's ExeDir, or the
// application's directory when that is empty.
QString exeDir()
{
    const QString dir = Session::values().ExeDir;
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

// The box is editable with NoInsert, so typed text becomes the current text without being added to
// the list.
QComboBox *typedList(const QString &name, const QStringList &items, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    return box;
}

} // namespace

// Lists the device files named lp* in /dev, then in /dev/usb, and a missing directory adds
// nothing. LPT1 to LPT3 are always appended last, so the list is never empty.
QStringList TForImp::portSuggestions()
{
    QStringList ports;
    for (const QString &dir : {QStringLiteral("/dev"), QStringLiteral("/dev/usb")})
        for (const QString &name : QDir(dir).entryList({QStringLiteral("lp*")}, QDir::System | QDir::Files))
            ports << QDir(dir).filePath(name);
    ports << QStringLiteral("LPT1") << QStringLiteral("LPT2") << QStringLiteral("LPT3");
    return ports;
}

QStringList TForImp::addressSuggestions() { return CupsPrinterDevice::queueNames(); }

TForImp::TForImp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForImp"));
    setWindowTitle(QStringLiteral("Configuração de Impressão em Modo Texto"));
    auto *layout = new QVBoxLayout(this);
    Pagina = new QTabWidget(this);
    Pagina->setObjectName(QStringLiteral("Pagina"));
    layout->addWidget(Pagina);

    auto *reports = new QWidget;
    auto *form = new QFormLayout(reports);
    Cb_Imp = new QComboBox(reports);
    Cb_Imp->setObjectName(QStringLiteral("Cb_Imp"));
    Cb_Imp->addItems(PrinterModels::names());
    form->addRow(QStringLiteral("Impressora"), Cb_Imp);
    // The same suggestions feed both the report port list and the cheque port list.
    const QStringList ports = portSuggestions();
    Cb_Porta = typedList(QStringLiteral("Cb_Porta"), ports, reports);
    form->addRow(QStringLiteral("Portas disponíveis"), Cb_Porta);
    Cb_Enderecos = typedList(QStringLiteral("Cb_Enderecos"), addressSuggestions(), reports);
    form->addRow(QStringLiteral("Endereços disponíveis"), Cb_Enderecos);
    const auto check = [reports, form](const char *name, const char *caption) {
        auto *box = new QCheckBox(QString::fromUtf8(caption), reports);
        box->setObjectName(QString::fromLatin1(name));
        form->addRow(box);
        return box;
    };
    Cb_Spool = check("Cb_Spool", "Utilizar Spool do Windows (driver da impressora deverá ser/estar instalado)");
    Cb_Vei = check("Cb_Vei", "Verificar estado da impressora");
    Cb_ConImp = check("Cb_ConImp", "Utilizar configurações de impressora por estação");
    cb_caracter = check("cb_caracter", "Imprimir Caracteres Especiais");
    auto *calibration = new QGroupBox(QStringLiteral("Calibração das folhas de etiquetas (mm)"), reports);
    auto *calibrationForm = new QFormLayout(calibration);
    // Each offset takes two decimals in steps of 0.1, within plus or minus
    // PrinterSetup::maxOffsetMm.
    const auto offsetBox = [calibration, calibrationForm](const char *name, const char *caption, const char *tip) {
        auto *box = new QDoubleSpinBox(calibration);
        box->setObjectName(QString::fromLatin1(name));
        box->setDecimals(2);
        box->setSingleStep(0.1);
        box->setRange(-PrinterSetup::maxOffsetMm, PrinterSetup::maxOffsetMm);
        box->setToolTip(QString::fromUtf8(tip));
        calibrationForm->addRow(QString::fromUtf8(caption), box);
        return box;
    };
    Ed_CalX = offsetBox("Ed_CalX", "Deslocamento horizontal", "Positivo: a impressão vai para a direita; negativo: para a esquerda");
    Ed_CalY = offsetBox("Ed_CalY", "Deslocamento vertical", "Positivo: a impressão desce; negativo: sobe");
    form->addRow(calibration);
    Pagina->addTab(reports, QStringLiteral("Relatórios"));

    auto *cheques = new QWidget;
    auto *chequeForm = new QFormLayout(cheques);
    Cb_PortasCheque = typedList(QStringLiteral("Cb_PortasCheque"), ports, cheques);
    chequeForm->addRow(QStringLiteral("Portas disponíveis"), Cb_PortasCheque);
    Pagina->addTab(cheques, QStringLiteral("Cheques"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtImp1 = new QPushButton(QStringLiteral("&Ok"), this);
    BtImp1->setObjectName(QStringLiteral("BtImp1"));
    BtImp2 = new QPushButton(QStringLiteral("&Sair"), this);
    BtImp2->setObjectName(QStringLiteral("BtImp2"));
    buttons->addWidget(BtImp1);
    buttons->addWidget(BtImp2);
    layout->addLayout(buttons);
    connect(BtImp1, &QPushButton::clicked, this, &TForImp::BtImp1Click);
    connect(BtImp2, &QPushButton::clicked, this, [this] { MdiChild::close(this); });
    QPointer<TForImp> self(this);
    hook_.follow(this, [self](QKeyEvent *event) { return self && (self->handleKey(event) || self->hook_.passOn(event)); });

    // This runs before load, so load reads after it.
    PrinterSetup::ensureIni(exeDir());
    load();
    // These are connected after load, so load's setCurrentText calls do not reload the offset for
    // each change; load reloads it once at its end.
    connect(Cb_Enderecos, &QComboBox::currentTextChanged, this, &TForImp::loadOffset);
    connect(Cb_Porta, &QComboBox::currentTextChanged, this, &TForImp::loadOffset);
}

// Only the port and address go into the settings; PrinterSetup::offsetPrinter chooses the name
// from them.
QString TForImp::offsetPrinter() const
{
    PrinterSetup::Settings s;
    s.port = Cb_Porta->currentText();
    s.address = Cb_Enderecos->currentText();
    return PrinterSetup::offsetPrinter(s);
}

void TForImp::loadOffset()
{
    const PrinterSetup::Offset offset = PrinterSetup::readOffset(exeDir(), offsetPrinter());
    Ed_CalX->setValue(offset.x);
    Ed_CalY->setValue(offset.y);
}

// A key is taken only while the focus is inside this window and no modifier other than the
// keypad's is held.
bool TForImp::handleKey(QKeyEvent *event)
{
    QWidget *focus = FocusChain::control(QApplication::focusWidget());
    if (!focus || !isAncestorOf(focus) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (event->key() == Qt::Key_Tab) {
        KeyHook::sendEnter();
        return true;
    }
    // Through the key hook rather than a shortcut, which would fire from an
    // open list too.
    if (event->key() == Qt::Key_Escape) {
        BtImp2->click();
        return true;
    }
    // Enter on a push button is left alone so the button acts on it.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || qobject_cast<QPushButton *>(focus))
        return false;
    if (focus == Cb_Spool) {
        Pagina->setCurrentIndex(1);
        Cb_PortasCheque->setFocus(Qt::TabFocusReason);
    } else {
        FocusChain::move(this, focus, true);
    }
    return true;
}

// workstationRules picks the store. When the read fails, the boxes keep what the constructor gave
// them. A stored position outside the printer list leaves no printer selected. An empty port from
// the operator store becomes the first suggestion, for example "/dev/lp0", or "LPT1" when no
// device was found. From the workstation store, an empty port stays empty.
void TForImp::load()
{
    PrinterSetup::Settings s;
    const bool workstation = PrinterSetup::workstationRules(exeDir());
    if (workstation ? !PrinterSetup::readWorkstation(exeDir(), &s)
                    : !PrinterSetup::readOperator(exeDir(), &s, QStringLiteral("Operador não encontrado : ")))
        return;
    Cb_ConImp->setChecked(workstation);
    Cb_Imp->setCurrentIndex(s.position >= 0 && s.position < Cb_Imp->count() ? s.position : -1);
    Cb_Porta->setCurrentText(s.port.isEmpty() && !workstation ? Cb_Porta->itemText(0) : s.port);
    Cb_Enderecos->setCurrentText(s.address);
    Cb_PortasCheque->setCurrentText(s.chequePort.isEmpty() && !workstation ? Cb_PortasCheque->itemText(0) : s.chequePort);
    Cb_Spool->setChecked(s.spool);
    Cb_Vei->setChecked(s.checkState);
    cb_caracter->setChecked(s.specialChars);
    loadOffset();
}

// Typed port and address text is trimmed before saving.
void TForImp::BtImp1Click()
{
    PrinterSetup::Settings s;
    s.workstation = Cb_ConImp->isChecked();
    s.position = Cb_Imp->currentIndex();
    s.port = Cb_Porta->currentText().trimmed();
    s.address = Cb_Enderecos->currentText().trimmed();
    s.chequePort = Cb_PortasCheque->currentText().trimmed();
    s.spool = Cb_Spool->isChecked();
    s.checkState = Cb_Vei->isChecked();
    s.specialChars = cb_caracter->isChecked();
    const bool saved = s.workstation ? PrinterSetup::saveWorkstation(exeDir(), s) : PrinterSetup::saveOperator(exeDir(), s);
    // No printer named and no offset typed: nothing to keep.
    const PrinterSetup::Offset offset{Ed_CalX->value(), Ed_CalY->value()};
    const QString printer = PrinterSetup::offsetPrinter(s);
    // Because of short-circuiting, saveOffset runs only when the settings were saved. On any
    // failure the window stays open.
    const bool offsetKept = (printer.isEmpty() && offset == PrinterSetup::Offset())
                            || (saved && PrinterSetup::saveOffset(exeDir(), printer, offset));
    if (saved && offsetKept)
        MdiChild::close(this);
}
