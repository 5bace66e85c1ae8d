/*
 * Shows a display-only month calendar in a child window. A click snaps the selection back to
 * today; arrow keys step months and Page keys step years through an event filter put on the window
 * and each child it has at construction, and a key hook turns Tab into Enter and Escape into Sair.
 * The hook is followed at construction, installed again on each show, and released in the
 * destructor, which also clears the session operator's change stamp in the operator table.
 */
#include "access/UniPer.h"

#include "core/Clock.h"
#include "core/OperatorService.h"
#include "core/RecordLocking.h"
#include "ui/MdiChild.h"
#include "ui/Theme.h"
#include "core/UniTabPadroes.h"
#include "core/WorkingCompany.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

TForPer::TForPer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForPer"));
    setWindowTitle(QStringLiteral("Calendário"));
    auto *layout = new QVBoxLayout(this);
    Calendario = new QCalendarWidget(this);
    Calendario->setObjectName(QStringLiteral("Calendario"));
    Calendario->setGridVisible(true);
    Calendario->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const QDate today = Clocks::current().today();
    Calendario->setSelectedDate(today);
    Calendario->setCurrentPage(today.year(), today.month());
    layout->addWidget(Calendario);
    BtSair = new QPushButton(QStringLiteral("&Sair"), this);
    BtSair->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BtSair);
    layout->addLayout(row);
    connect(BtSair, &QPushButton::clicked, this, [this] { MdiChild::close(this); });
    // Nothing is picked in this calendar: a click would change the day shown
    // against today's mark, so the days only display.
    connect(Calendario, &QCalendarWidget::clicked, this, [this] { Calendario->setSelectedDate(Clocks::current().today()); });
    hook_.follow(this, [this](QKeyEvent *key) { return filterKey(key); });
    installEventFilter(this);
    // The filter also goes on the children, so the arrow keys reach eventFilter while the calendar
    // itself has the focus, before it could move the selected day.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

TForPer::~TForPer()
{
    hook_.release();
    TTabPadroes *global = TTabPadroes::instance();
    // Without the shared tables there is no operator record to clear.
    if (!global)
        return;
    global->TbOpr.refresh();
    // The session operator's record must not stay marked as being changed.
    if (OperatorService::findSessionOperator())
        RecordLocking::clearStamp(global->TbOpr);
}

int TForPer::month() const { return Calendario->monthShown(); }
int TForPer::year() const { return Calendario->yearShown(); }

void TForPer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormActivate();
}

void TForPer::FormActivate()
{
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
    if (WorkingCompany::LocateSessionOperator()) {
        const QIcon icon = Theme::windowIcon(QStringLiteral("ForPer"));
        if (!icon.isNull())
            setWindowIcon(icon);
    }
    setWindowTitle(QStringLiteral("Calendário"));
}

bool TForPer::filterKey(QKeyEvent *event)
{
    // A hidden calendar lets every key through.
    if (!isVisible())
        return false;
    if (event->key() == Qt::Key_Tab) {
        KeyHook::sendEnter();
        return true;
    }
    // Escape acts only when the active window has an object name; otherwise the key goes on as
    // usual.
    if (event->key() == Qt::Key_Escape && QApplication::activeWindow()
        && !QApplication::activeWindow()->objectName().isEmpty()) {
        BtSair->click();
        return true;
    }
    return false;
}

bool TForPer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // Arrows move whole months, not days, so the selection never leaves today: Down and Right go
    // forward, Up and Left back.
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        Calendario->showNextMonth();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
        Calendario->showPreviousMonth();
        return true;
    case Qt::Key_PageDown:
        Calendario->showNextYear();
        return true;
    case Qt::Key_PageUp:
        Calendario->showPreviousYear();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
