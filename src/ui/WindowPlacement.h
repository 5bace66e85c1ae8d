#pragma once

#include <QRect>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Each window's last position and size, kept in a section of the program's
// configuration file named after the window ("ForEmp", "ForPri": keys Top,
// Left, Width, Height), written when the window closes and applied when it
// opens again. Without a configuration file (tests, the command line)
// nothing is read or written.
namespace WindowPlacement {

void setConfigFile(const QString &path);
QString configFile();

// Shows the main window where it was left, maximised the first time.
void showMainWindow(QWidget *window, const QString &section);
// Writes the window's place now; a maximised main window forgets its place,
// so that it starts maximised again.
void save(QWidget *window, const QString &section);

// A child window's frame: placed where it was left, always whole inside the
// area's visible part, and its place written when it closes.
void trackChild(QMdiSubWindow *frame, const QString &section);
// Writes the place of every tracked frame still open in area: the program's
// end deletes them without closing them one by one.
void saveChildren(QMdiArea *area);

// rect as large as least at the least, otherwise no larger than area, and
// moved wholly inside area where it fits (to its top left edge where not:
// the area scrolls to the rest).
QRect fitted(QRect rect, const QSize &least, const QSize &area);

} // namespace WindowPlacement
