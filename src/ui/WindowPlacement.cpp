/*
 * Reads and writes window geometry through IniFile, loading the file afresh for every read and
 * every write. Main windows use showMainWindow and save directly; each child frame gets a
 * ChildTracker, a QObject owned by the frame, which places it once and saves it when its Close
 * event passes through the tracker's filter. saveChildren finds the trackers among the frames'
 * children, because frames deleted at program end send no Close.
 */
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
    // Empty until setConfigFile is called, and every read and write checks for that first.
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
    // One key is enough for the section to count; missing keys read as 0, so a section with only
    // Width and Height places the window at 0,0.
    bool any = false;
    for (const char *key : Keys)
        any |= ini.contains(section, QString::fromLatin1(key));
    if (!any)
        return false;
    const int top = ini.intValue(section, QStringLiteral("Top"), 0);
    const int left = ini.intValue(section, QStringLiteral("Left"), 0);
    const int width = ini.intValue(section, QStringLiteral("Width"), 0);
    const int height = ini.intValue(section, QStringLiteral("Height"), 0);
    // A zero or negative size counts as no stored place, so callers fall back to their defaults.
    if (width <= 0 || height <= 0)
        return false;
    *rect = QRect(left, top, width, height);
    return true;
}

class ChildTracker : public QObject
{
public:
    // With the frame as parent, the tracker is deleted along with its frame; the filter is
    // installed here so the frame's Close reaches eventFilter.
    ChildTracker(QMdiSubWindow *frame, const QString &section) : QObject(frame), frame_(frame), section_(section)
    {
        frame->installEventFilter(this);
    }

    void place()
    {
        // A window opens at least as large as its contents ask, the area
        // permitting; below what its layout needs it never goes (the area
        // scrolls instead: the frame itself does not hold that minimum).
        QRect rect = frame_->geometry();
        // With no stored place the frame keeps its current position and only grows to its size
        // hint.
        if (!stored(section_, &rect))
            rect.setSize(rect.size().expandedTo(frame_->sizeHint()));
        if (QMdiArea *area = frame_->mdiArea())
            rect = fitted(rect, frame_->minimumSize().expandedTo(frame_->minimumSizeHint()), area->viewport()->size());
        frame_->setGeometry(rect);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == frame_ && event->type() == QEvent::Close)
            saveNow();
        // Returning false lets the close go on; the place is written before the frame handles it.
        return false;
    }

public:
    void saveNow()
    {
        // The QPointer is null once the frame is destroyed; minimised and maximised states are
        // skipped so the last normal place stays stored.
        if (frame_ && !frame_->isMinimized() && !frame_->isMaximized())
            save(frame_, section_);
    }

private:
    QPointer<QMdiSubWindow> frame_;
    QString section_;
};

} // namespace

QRect fitted(QRect rect, const QSize &least, const QSize &area)
{
    // An empty area, such as a viewport not yet laid out, leaves rect unchanged.
    if (area.isEmpty())
        return rect;
    rect.setSize(rect.size().boundedTo(area).expandedTo(least));
    // Example: area 800x600, least 300x200, rect at 100,50 sized 900x700: the size is bounded to
    // 800x600 and left and top are both bounded to 0..0, so the result is 0,0 800x600; a least
    // width of 1000 keeps width 1000 at left 0.
    rect.moveLeft(qBound(0, rect.left(), qMax(0, area.width() - rect.width())));
    rect.moveTop(qBound(0, rect.top(), qMax(0, area.height() - rect.height())));
    return rect;
}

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
    // A missing file is not an error here: saving goes on and creates it.
    if (!ini.load() && ini.exists())
        return; // never rewrite a configuration file that could not be read
    // Only a maximised top-level window drops its section; a child frame is not a window and
    // stores its geometry.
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

void saveChildren(QMdiArea *area)
{
    // dynamic_cast picks the trackers out of each frame's other children.
    for (QMdiSubWindow *frame : area->subWindowList())
        for (QObject *child : frame->children())
            if (auto *tracker = dynamic_cast<ChildTracker *>(child))
                tracker->saveNow();
}

} // namespace WindowPlacement
