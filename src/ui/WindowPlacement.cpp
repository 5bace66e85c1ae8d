#include "ui/WindowPlacement.h"

#include "core/IniFile.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace WindowPlacement {

namespace {

QString &configPath()
{
    static QString path;
    return path;
}

const char *const Keys[] = {"Top", "Left", "Width", "Height"};

// The stored place, when the section holds one.
bool stored(const QString &section, QRect *rect)
{
    if (configPath().isEmpty() || section.isEmpty())
        return false;
    IniFile ini(configPath());
    if (!ini.load())
        return false;
    bool any = false;
    for (const char *key : Keys)
        any |= ini.contains(section, QString::fromLatin1(key));
    if (!any)
        return false;
    const int top = ini.intValue(section, QStringLiteral("Top"), 0);
    const int left = ini.intValue(section, QStringLiteral("Left"), 0);
    const int width = ini.intValue(section, QStringLiteral("Width"), 0);
    const int height = ini.intValue(section, QStringLiteral("Height"), 0);
    if (width <= 0 || height <= 0)
        return false;
    *rect = QRect(left, top, width, height);
    return true;
}

// A frame no larger than the area and wholly inside it.
QRect inside(QRect frame, const QSize &area)
{
    if (area.isEmpty())
        return frame;
    frame.setWidth(qMin(frame.width(), area.width()));
    frame.setHeight(qMin(frame.height(), area.height()));
    frame.moveLeft(qBound(0, frame.left(), area.width() - frame.width()));
    frame.moveTop(qBound(0, frame.top(), area.height() - frame.height()));
    return frame;
}

class ChildTracker : public QObject
{
public:
    ChildTracker(QMdiSubWindow *frame, const QString &section) : QObject(frame), frame_(frame), section_(section)
    {
        frame->installEventFilter(this);
    }

    void place()
    {
        QRect rect = frame_->geometry();
        stored(section_, &rect);
        if (QMdiArea *area = frame_->mdiArea())
            rect = inside(rect, area->viewport()->size());
        frame_->setGeometry(rect);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == frame_ && event->type() == QEvent::Close && !frame_->isMinimized() && !frame_->isMaximized())
            save(frame_, section_);
        return false;
    }

private:
    QPointer<QMdiSubWindow> frame_;
    QString section_;
};

} // namespace

void setConfigFile(const QString &path) { configPath() = path; }

QString configFile() { return configPath(); }

void showMainWindow(QWidget *window, const QString &section)
{
    QRect rect;
    if (stored(section, &rect)) {
        window->setGeometry(rect);
        window->showNormal();
    } else {
        window->showMaximized();
    }
}

void save(QWidget *window, const QString &section)
{
    if (configPath().isEmpty() || section.isEmpty())
        return;
    IniFile ini(configPath());
    if (!ini.load() && ini.exists())
        return; // never rewrite a configuration file that could not be read
    if (window->isMaximized() && window->isWindow()) {
        ini.removeSection(section);
        ini.save();
        return;
    }
    const QRect rect = window->geometry();
    ini.setValue(section, QStringLiteral("Top"), QString::number(rect.top()));
    ini.setValue(section, QStringLiteral("Left"), QString::number(rect.left()));
    ini.setValue(section, QStringLiteral("Width"), QString::number(rect.width()));
    ini.setValue(section, QStringLiteral("Height"), QString::number(rect.height()));
    ini.save();
}

void trackChild(QMdiSubWindow *frame, const QString &section)
{
    (new ChildTracker(frame, section))->place();
}

} // namespace WindowPlacement
