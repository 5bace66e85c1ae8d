#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps the files it writes for the person using it: the
// configuration, the printer settings, the temporary and lock files and the
// reports. One rule decides for every path:
//
//  - the program's folder accepts writing (a build folder, a copied folder):
//    everything lies beside the program, as it always has (ExeDir + name,
//    ExeDir + "Temp/");
//  - it does not (installed for every user of the computer): the
//    configuration and "Impressoras.ini" in $XDG_CONFIG_HOME/<base>/, with
//    /etc/<base>/<base>.ini read first as the computer's defaults; temporary
//    and lock files in $XDG_RUNTIME_DIR/<base>/ when that folder is private to
//    the user, else $XDG_CACHE_HOME/<base>/; reports in $XDG_DATA_HOME/<base>/.
//
// REMETIX_USER_FILES=1 takes the per-user layout whatever the folder allows
// (so it can be tried from a build), and REMETIX_COMPUTER_CONFIG names
// another file for the computer's defaults (tests).
class UserFiles
{
public:
    enum class Layout { BesideTheProgram, PerUser };

    // exeDir: the program's folder; baseName: the program's name ("remetix").
    static UserFiles forProgram(const QString &exeDir, const QString &baseName);
    // The windowed program's ("remetix"), which the command line shares.
    static UserFiles forProgram(const QString &exeDir) { return forProgram(exeDir, QStringLiteral("remetix")); }

    Layout layout() const { return layout_; }
    QString layoutName() const; // Portuguese, for remetix-cli info

    QString configFile() const { return configFile_; }     // the user's "<base>.ini"
    QString computerConfigFile() const { return computerConfig_; } // empty beside the program
    QString settingsDir() const { return settingsDir_; }   // folder of "Impressoras.ini", trailing separator
    QString printerSettingsFile() const { return settingsDir_ + QStringLiteral("Impressoras.ini"); }
    QString reportsDir() const { return reportsDir_; }     // trailing separator

    // The folder of temporary and lock files, trailing separator, made when
    // missing (mode 0700 in the per-user layout). A folder that is a link,
    // belongs to someone else or that others may write is never used: the
    // runtime folder is passed over for the cache folder. Empty with the
    // reason in error when no folder will do.
    QString tempDir(QString *error = nullptr) const;

    // The folder of what a server installation named only by its address
    // (remetix-cli --server without --data-root) keeps beside the server's
    // tables: $XDG_STATE_HOME/<base>/servidores/<address as a name>/, one per
    // address, made 0700 like each folder above it up to <base>. A folder
    // that is a link, someone else's or open to others is refused: empty,
    // with the reason in error.
    QString serverDataDir(const QString &address, QString *error) const;

    // Makes the folder of configFile() (0700 in the per-user layout). false,
    // with the reason, when it cannot be made or is a link.
    bool makeConfigDir(QString *error) const;
    // The configuration file is a link (or lies in a folder that is one): it
    // is neither read nor written.
    bool configIsLink() const;

    // The running program's folders: the rule applied to Session ExeDir
    // (set at start), else to the running executable's folder.
    static QString runningSettingsDir();
    static QString runningTempDir(); // made when missing; empty when refused
    static QString runningReportsDir();
    // A folder the program ships (e.g. "bitmaps", the themes): beside the
    // running executable in a build or a copied folder, else in
    // <prefix>/share/<base>/ of an installed program (/usr/bin → /usr/share).
    static QString shippedFolder(const QString &name);

private:
    Layout layout_ = Layout::BesideTheProgram;
    QString exeDir_;
    QString base_;
    QString configFile_;
    QString computerConfig_;
    QString settingsDir_;
    QString reportsDir_;
};
