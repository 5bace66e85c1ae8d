/*
 * Turns the printing library's save request into the program's file chooser. A pipe-separated
 * filter becomes Qt's name-filter string, and a default suffix is added to a chosen name that has
 * none.
 */
#include "app/PrintFileDialogsAdapter.h"

#include "core/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString PrintFileDialogsAdapter::dialogFilter(const QString &filter, int selected)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList kinds;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        kinds << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    // selected is a zero-based index. With 0 or an index out of range the order stays; otherwise
    // that kind moves to the front, so the chooser starts on it.
    if (selected > 0 && selected < kinds.size())
        kinds.move(selected, 0);
    return kinds.join(QStringLiteral(";;"));
}

QString PrintFileDialogsAdapter::saveFileName(const SaveRequest &request)
{
    const QString start = request.proposedName.isEmpty() ? request.directory
                                                         : QDir(request.directory).filePath(request.proposedName);
    QString chosen = FileDialogs::saveFileName(QApplication::activeWindow(), QStringLiteral("Salvar como"), start,
                                               dialogFilter(request.filter, request.selectedFilter));
    if (!chosen.isEmpty() && !request.defaultSuffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + request.defaultSuffix;
    return chosen;
}
