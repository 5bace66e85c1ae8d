/*
 * Executable names are mapped to short application codes, and the set of installed codes is kept
 * in a list file under the tables directory. It is read and written through the storage engine's
 * shared services when those exist, and directly on disk otherwise. A loaded list always contains
 * this program's own code. ApplicationInstalled asks the list registered with setCurrent and
 * answers false when none is registered.
 */
#include "core/AppCodes.h"

#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/SharedServices.h"
#include "storage/StorageEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>

namespace AppCodes {

// The path and a case-insensitive ".exe" are stripped before a case-insensitive match; for
// example, "ledger.EXE" gives "LG". An unknown program returns its file name unchanged, so
// "tool.exe" stays "tool.exe".
QString codeFor(const QString &executableName)
{
    struct Entry { const char *name; const char *code; };
    static constexpr std::array<Entry, 16> table{{
        {"Remetix", "RX"}, {"Ledger", "LG"}, {"Treasury", "TY"}, {"Till", "TL"},
        {"Trade", "TD"}, {"Taxbook", "TX"}, {"Levy", "LV"}, {"Regime", "RG"},
        {"Service", "SV"}, {"Steward", "SW"}, {"Shaper", "SH"}, {"Bulwark", "BW"},
        {"Counter", "CTR"}, {"Budget", "BG"}, {"Depot", "DP"}, {"Roster", "RS"},
    }};
    const QString file = QFileInfo(executableName).fileName();
    QString base = file;
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    for (const Entry &entry : table)
        if (base.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.code);
    return file;
}

} // namespace AppCodes

namespace {
const InstalledApplications *g_current = nullptr;
}

// Both a read failure and a missing document leave only the program's own code.
InstalledApplications InstalledApplications::load(const QString &tabelasDir)
{
    InstalledApplications list;
    list.codes_.insert(AppCodes::own());
    QByteArray text;
    if (SharedServices *shared = StorageEngine::of(tabelasDir).services()) {
        // On a server installation the list is the server's; one that cannot
        // be read lists this program alone, as a file that cannot be read.
        try {
            text = shared->readDocument(tabelasDir, fileName()).value_or(QByteArray());
        } catch (const DbError &) {
            return list;
        }
    } else {
        QFile file(PathCase::resolve(tabelasDir, fileName()));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        text = file.readAll();
    }
    // Splitting on '\n' and trimming also drops a trailing '\r'. Codes are upper-cased, empty
    // lines are skipped, and the set drops duplicates.
    for (const QByteArray &line : text.split('\n')) {
        const QString code = QString::fromUtf8(line).trimmed().toUpper();
        if (!code.isEmpty())
            list.codes_.insert(code);
    }
    return list;
}

QStringList InstalledApplications::codes() const
{
    // The codes are returned sorted, whatever their order in the file.
    QStringList list(codes_.cbegin(), codes_.cend());
    list.sort();
    return list;
}

bool InstalledApplications::write(const QString &tabelasDir, const QStringList &codes, QString *error)
{
    // The own code is written first, then each given code upper-cased, skipping any already
    // listed. For example, own "RX" with codes ["lg", "LG"] writes "RX\r\nLG\r\n".
    QStringList lines{AppCodes::own()};
    for (const QString &code : codes)
        if (!lines.contains(code.toUpper()))
            lines << code.toUpper();
    const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (SharedServices *shared = StorageEngine::of(tabelasDir).services()) {
        try {
            shared->writeDocument(tabelasDir, fileName(), text);
            return true;
        } catch (const DbError &e) {
            if (error)
                *error = e.message();
            return false;
        }
    }
    // QSaveFile writes to a temporary file and replaces the list only on commit, so a failed write
    // leaves the old list in place.
    QSaveFile file(PathCase::resolve(tabelasDir, fileName()));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(text);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Only the pointer is kept, so the list must outlive every use through current and
// ApplicationInstalled.
void InstalledApplications::setCurrent(const InstalledApplications *list) { g_current = list; }

const InstalledApplications *InstalledApplications::current() { return g_current; }

bool ApplicationInstalled(const QString &executableName)
{
    const InstalledApplications *list = InstalledApplications::current();
    return list && list->contains(AppCodes::codeFor(executableName));
}
