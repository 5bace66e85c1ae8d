#pragma once

#include <QString>

#include <exception>

// A failed backup or restore. The text is the one the user is shown.
class BackupError : public std::exception
{
public:
    explicit BackupError(const QString &text, bool reading = false) : text_(text), utf8_(text.toUtf8()), reading_(reading) {}

    // The text the windows show, as the component has always worded it.
    QString text() const { return text_; }
    // The file it concerns, when known: the command line names it.
    QString file() const { return file_; }
    // A failure to read the backup (or a source file), as opposed to writing.
    bool reading() const { return reading_; }
    BackupError &inFile(const QString &file)
    {
        if (file_.isEmpty())
            file_ = file;
        return *this;
    }
    const char *what() const noexcept override { return utf8_.constData(); }

    static BackupError readFailed();   // "Não foi possível ler arquivo"
    static BackupError writeFailed();  // "Não foi possível gravar arquivo"
    static BackupError invalidType();  // "Tipo de arquivo inválido"

private:
    QString text_;
    QByteArray utf8_;
    QString file_;
    bool reading_ = false;
};
