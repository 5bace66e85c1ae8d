#pragma once

#include <QString>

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

} // namespace WindowPlacement
