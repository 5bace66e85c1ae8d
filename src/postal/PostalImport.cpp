/*
 * Imports postal codes into a new postal table. Sources are either the national directory's
 * @-separated files (localities, districts, streets) or comma- or semicolon-separated text files
 * whose header names the columns. run classifies the sources, sorts localities and districts ahead
 * of streets, sums file sizes for progress, and feeds each file to one Importer that shares the
 * CepTableWriter and the Report. The Importer keeps localities and districts in hashes so street
 * lines can refer to them by code. Rejected lines are counted as malformed, and the table is
 * replaced only after every file was read and at least one code stored.
 */
#include "postal/PostalImport.h"

#include "core/Cp1252.h"
#include "postal/CepTableWriter.h"
#include "postal/PostalEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace PostalImport {

namespace {

// Only this many malformed lines are kept with details in the report; all of them are counted.
constexpr int kKept = 10;
// Read size of 1048576 bytes, also the least step between progress reports within a file.
constexpr qint64 kBlock = 1 << 20;

// The declared order matters: run sorts sources by this enum, so localities come before districts
// and both come before streets.
enum class Kind { Localities, Districts, Streets, Text };

struct Source
{
    QString path;
    Kind kind;
};

// Case is ignored. Any name not ending in .TXT, or a .TXT file with none of the three prefixes,
// counts as a free text file: "LOG_BAIRRO.TXT" gives Districts, "ceps.csv" gives Text.
Kind kindOf(const QString &fileName)
{
    const QString name = fileName.toUpper();
    if (!name.endsWith(QLatin1String(".TXT")))
        return Kind::Text;
    if (name.startsWith(QLatin1String("LOG_LOCALIDADE")))
        return Kind::Localities;
    if (name.startsWith(QLatin1String("LOG_BAIRRO")))
        return Kind::Districts;
    if (name.startsWith(QLatin1String("LOG_LOGRADOURO_")))
        return Kind::Streets;
    return Kind::Text;
}

// Code page 1252 a byte at a time: the directory's millions of fields would
// each cost a converter of their own otherwise.
const std::array<QChar, 256> &cp1252()
{
    // Built once: each of the 256 bytes is decoded on its own, and a byte that does not give
    // exactly one character maps to the replacement character.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t;
        for (int i = 0; i < 256; ++i) {
            const QString one = Cp1252::decode(QByteArray(1, char(i)));
            t[std::size_t(i)] = one.size() == 1 ? one.at(0) : QChar(QChar::ReplacementCharacter);
        }
        return t;
    }();
    return table;
}

QString decode(const QByteArray &bytes, bool utf8Allowed)
{
    // Pure ASCII takes the Latin-1 path. Otherwise UTF-8 is tried only where the caller allows it,
    // and anything else is read as code page 1252 a byte at a time. The national files pass false,
    // so their bytes are never taken as UTF-8.
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes);
    if (utf8Allowed && Cp1252::isUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = cp1252()[uchar(bytes.at(i))];
    return out;
}

// Lines of a file read a block at a time, without their line ends.
class LineReader
{
public:
    explicit LineReader(QFile &file) : file_(file) {}
    bool failed() const { return failed_; }
    qint64 consumed() const { return consumed_; }

    // Returns one line per call from the buffer. When no newline remains, it drops the consumed
    // part and reads another block. A last line without a newline is still returned once the file
    // ends. Returns false at the end, including after a read error, which failed() then reports.
    bool next(QByteArray &line)
    {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n', pos_);
            if (end >= 0 || (atEnd_ && pos_ < buffer_.size())) {
                const qsizetype stop = end >= 0 ? end : buffer_.size();
                line = buffer_.mid(pos_, stop - pos_);
                // consumed counts the newline and any carriage return as well, so it follows the
                // file's bytes for progress, even though the carriage return is removed from the
                // line.
                consumed_ += stop - pos_ + (end >= 0 ? 1 : 0);
                pos_ = end >= 0 ? end + 1 : stop;
                if (line.endsWith('\r'))
                    line.chop(1);
                return true;
            }
            if (atEnd_)
                return false;
            // Moving the unread tail to the front keeps the buffer at about one block plus a
            // partial line.
            buffer_.remove(0, pos_);
            pos_ = 0;
            const QByteArray block = file_.read(kBlock);
            // An empty read means end of file or an error; the device's error state tells the two
            // apart.
            if (block.isEmpty()) {
                atEnd_ = true;
                failed_ = file_.error() != QFileDevice::NoError;
            }
            buffer_ += block;
        }
    }

private:
    QFile &file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 consumed_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
};

// The 27 units of the federation.
bool validState(const QString &uf)
{
    static const QSet<QString> states = {
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM"), QStringLiteral("BA"),
        QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"),
        QStringLiteral("MT"), QStringLiteral("MS"), QStringLiteral("MG"), QStringLiteral("PA"), QStringLiteral("PB"),
        QStringLiteral("PR"), QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("RJ"), QStringLiteral("RN"),
        QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("SC"), QStringLiteral("SP"),
        QStringLiteral("SE"), QStringLiteral("TO")};
    return states.contains(uf);
}

// The first control byte of a line (a NUL, an ESC; a tab is a blank), or -1.
// Such a line is no directory line: a NUL would cut its text short and an ESC
// reach a label printer.
int controlByte(const QByteArray &line)
{
    // A tab is allowed, DEL counts as a control byte, and the byte's value is returned for the
    // report.
    for (const char c : line)
        if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7F)
            return uchar(c);
    return -1;
}

// Decodes the bytes, collapses runs of blanks to one and puts the text in capitals: "  av
// paulista " gives "AV PAULISTA".
QString upper(const QByteArray &bytes, bool utf8Allowed) { return decode(bytes, utf8Allowed).simplified().toUpper(); }

struct Locality
{
    QString uf;
    QString name;
};

const char *const kColumns[] = {"cep", "uf", "cid", "desc", "titulo", "tipo", "bai"};

class Importer
{
public:
    // total is the byte size of all sources, the denominator of every progress call.
    Importer(CepTableWriter &writer, Report &report, const Callbacks &callbacks, qint64 total)
        : writer_(writer), report_(report), callbacks_(callbacks), total_(total)
    {
    }

    // false when the file could not be read or a header refused it.
    bool read(const Source &source)
    {
        QFile file(source.path);
        if (!file.open(QIODevice::ReadOnly)) {
            report_.status = Status::Unreadable;
            report_.detail = source.path + QStringLiteral(": ") + file.errorString();
            return false;
        }
        file_ = QFileInfo(source.path).fileName();
        LineReader reader(file);
        QByteArray line;
        qint64 number = 0;
        qint64 told = 0;
        // The header belongs to one text file, so it is reset for each file read.
        header_.clear();
        bool first = true;
        while (reader.next(line)) {
            ++number;
            // Three leading bytes on the first line are stripped before any other check sees them.
            if (number == 1 && line.startsWith("\xEF\xBB\xBF"))
                line.remove(0, 3);
            if (line.trimmed().isEmpty())
                continue;
            // The first line of a text file is exempt so that the header check judges it. Any
            // other line with a control byte is skipped as malformed.
            if (const int control = controlByte(line); control >= 0 && !(first && source.kind == Kind::Text)) {
                malformed(number, QStringLiteral("caractere de controle 0x%1").arg(control, 2, 16, QLatin1Char('0')));
                continue;
            }
            // first turns false after the first non-blank, non-rejected line is handled, so
            // leading blank lines never take the header's place.
            const bool ok = source.kind == Kind::Text ? textLine(line, number, first) : nationalLine(source.kind, line, number, first);
            first = false;
            // Only a refused header makes a handler return false. Malformed lines return true, and
            // reading goes on.
            if (!ok)
                return false;
            // done_ holds the bytes of earlier files and told the bytes of this one, so progress
            // is reported at most once per block read.
            if (callbacks_.progress && reader.consumed() - told >= kBlock) {
                told = reader.consumed();
                callbacks_.progress(done_ + told, total_);
            }
        }
        if (reader.failed()) {
            report_.status = Status::Unreadable;
            report_.detail = source.path + QStringLiteral(": ") + file.errorString();
            return false;
        }
        // A text file with only blank lines never set a header and is refused.
        if (source.kind == Kind::Text && header_.isEmpty()) {
            report_.status = Status::BadHeader;
            report_.detail = source.path + QStringLiteral(": sem a linha de cabeçalho");
            return false;
        }
        // done_ advances by the bytes this file consumed, so the next file's progress starts where
        // this one ended.
        done_ += reader.consumed();
        if (callbacks_.progress)
            callbacks_.progress(done_, total_);
        return true;
    }

    qint64 localities() const { return places_.size(); }

private:
    void malformed(qint64 line, const QString &reason)
    {
        ++report_.malformed;
        if (report_.firstMalformed.size() < kKept)
            report_.firstMalformed << Malformed{file_, line, reason};
    }

    void store(PostalEntry entry)
    {
        writer_.add(entry);
        ++report_.ceps;
        // Localities are counted as distinct state and city pairs. The newline keeps two different
        // splits of the same characters from forming one key.
        places_.insert(entry.uf + QLatin1Char('\n') + entry.cid);
    }

    bool nationalLine(Kind kind, const QByteArray &line, qint64 number, bool first)
    {
        if (!splitLine(line, '@', fields_)) {
            malformed(number, QStringLiteral("aspas fora de lugar"));
            return true;
        }
        const QByteArray key = fields_.first().trimmed().toUpper();
        // On the first line, a first field that is a column name marks the file's header, which is
        // skipped.
        if (first && (key == "LOC_NU" || key == "BAI_NU" || key == "LOG_NU"))
            return true;
        // Minimum field counts are 5 for localities, 4 for districts and 9 for streets; extra
        // fields are ignored.
        const int needed = kind == Kind::Localities ? 5 : kind == Kind::Districts ? 4 : 9;
        if (fields_.size() < needed) {
            malformed(number, QStringLiteral("linha incompleta"));
            return true;
        }
        bool numeric = false;
        // Every national line starts with its numeric code, the key by which the other files refer
        // to it.
        const qint64 code = key.toLongLong(&numeric);
        if (!numeric) {
            malformed(number, QStringLiteral("código inválido: %1").arg(decode(key, false)));
            return true;
        }
        switch (kind) {
        case Kind::Localities: {
            const Locality place{upper(fields_.at(1), false), upper(fields_.at(2), false)};
            if (!validState(place.uf)) {
                malformed(number, QStringLiteral("UF inválida: %1").arg(place.uf));
                return true;
            }
            // The locality is kept even when its line gives no code of its own, so that streets
            // can still name it.
            localities_.insert(code, place);
            const QString cep = decode(fields_.at(3), false).trimmed();
            // Only a locality whose fifth field is "0" and which has a code is stored as an entry
            // of its own, with no street or district.
            if (fields_.at(4).trimmed() != "0" || cep.isEmpty())
                return true;
            const QString formatted = PostalCode::formatted(cep);
            if (formatted.isEmpty()) {
                malformed(number, QStringLiteral("CEP inválido: %1").arg(cep));
                return true;
            }
            store({formatted, place.uf, place.name, {}, {}, {}, {}});
            return true;
        }
        case Kind::Districts:
            districts_.insert(code, upper(fields_.at(3), false));
            return true;
        case Kind::Streets: {
            const QByteArray localityCode = fields_.at(2).trimmed();
            // A street naming a locality not yet read is malformed, which is why localities are
            // sorted first. A non-numeric code gives 0 from toLongLong and is looked up as 0.
            const auto place = localities_.constFind(localityCode.toLongLong());
            if (place == localities_.cend()) {
                malformed(number, QStringLiteral("localidade desconhecida: %1").arg(decode(localityCode, false)));
                return true;
            }
            const QString cep = decode(fields_.at(7), false).trimmed();
            const QString formatted = PostalCode::formatted(cep);
            if (formatted.isEmpty()) {
                malformed(number, QStringLiteral("CEP inválido: %1").arg(cep));
                return true;
            }
            const QString uf = upper(fields_.at(1), false);
            if (!uf.isEmpty() && !validState(uf)) {
                malformed(number, QStringLiteral("UF inválida: %1").arg(uf));
                return true;
            }
            // The street's own state wins over its locality's. An unknown district code gives an
            // empty district, and the title column stays empty for national lines.
            store({formatted, uf.isEmpty() ? place->uf : uf, place->name, upper(fields_.at(5), false), {},
                  upper(fields_.at(8), false), districts_.value(fields_.at(3).trimmed().toLongLong())});
            return true;
        }
        case Kind::Text:
            break;
        }
        return true;
    }

    bool textLine(const QByteArray &line, qint64 number, bool first)
    {
        if (first) {
            // The header chooses the separator for the whole file: a semicolon anywhere in it
            // picks ';', otherwise ','.
            separator_ = line.contains(';') ? ';' : ',';
            QList<QByteArray> names;
            if (!splitLine(line, separator_, names)) {
                report_.status = Status::BadHeader;
                report_.detail = file_ + QStringLiteral(": aspas fora de lugar no cabeçalho");
                return false;
            }
            for (const QByteArray &raw : names) {
                const QString name = QString::fromUtf8(raw).trimmed().toLower();
                const auto column = std::find_if(std::begin(kColumns), std::end(kColumns),
                                                 [&](const char *c) { return name == QLatin1String(c); });
                // Each header name must be one of the seven columns and may appear only once.
                // header_ keeps the column index of each position, so "uf;cep;cid" gives 1, 0, 2.
                if (column == std::end(kColumns) || header_.contains(int(column - std::begin(kColumns)))) {
                    report_.status = Status::BadHeader;
                    report_.detail = file_ + QStringLiteral(": coluna desconhecida ou repetida: ") + name;
                    return false;
                }
                header_ << int(column - std::begin(kColumns));
            }
            QStringList missing;
            // cep, uf and cid must all be present; the other columns are optional.
            for (int required : {0, 1, 2})
                if (!header_.contains(required))
                    missing << QString::fromLatin1(kColumns[required]);
            if (!missing.isEmpty()) {
                report_.status = Status::BadHeader;
                report_.detail = file_ + QStringLiteral(": faltam as colunas ") + missing.join(QStringLiteral(", "));
                header_.clear();
                return false;
            }
            return true;
        }
        if (!splitLine(line, separator_, fields_)) {
            malformed(number, QStringLiteral("aspas fora de lugar"));
            return true;
        }
        // Each data line must have exactly as many fields as the header.
        if (fields_.size() != header_.size()) {
            malformed(number, fields_.size() < header_.size() ? QStringLiteral("linha incompleta") : QStringLiteral("campos demais"));
            return true;
        }
        QString values[7];
        for (int i = 0; i < header_.size(); ++i)
            values[header_.at(i)] = header_.at(i) == 0 ? decode(fields_.at(i), true).trimmed() : upper(fields_.at(i), true);
        const QString cep = PostalCode::formatted(values[0]);
        if (cep.isEmpty()) {
            malformed(number, QStringLiteral("CEP inválido: %1").arg(values[0]));
            return true;
        }
        if (!validState(values[1])) {
            malformed(number, QStringLiteral("UF inválida: %1").arg(values[1]));
            return true;
        }
        if (values[2].isEmpty()) {
            malformed(number, QStringLiteral("cidade em branco"));
            return true;
        }
        store({cep, values[1], values[2], values[3], values[4], values[5], values[6]});
        return true;
    }

    CepTableWriter &writer_;
    Report &report_;
    const Callbacks &callbacks_;
    qint64 total_ = 0;
    qint64 done_ = 0;
    QString file_;
    QList<QByteArray> fields_;
    QList<int> header_;
    char separator_ = ';';
    QHash<qint64, Locality> localities_;
    QHash<qint64, QString> districts_;
    QSet<QString> places_;
};

} // namespace

// Splits on the separator, with double-quoted fields in which a doubled quote stands for one
// quote. Returns false for an unclosed quote, for text after a closing quote, or for a quote
// inside an unquoted field. Fields keep their blanks. An empty line gives one empty field, and
// "a,," gives a and two empty fields.
bool splitLine(const QByteArray &line, char separator, QList<QByteArray> &fields)
{
    fields.clear();
    QByteArray field;
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (;;) {
        field.clear();
        if (i < n && line.at(i) == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return false; // never closed
                const char c = line.at(i++);
                if (c != '"') {
                    field += c;
                } else if (i < n && line.at(i) == '"') {
                    field += '"';
                    ++i;
                } else {
                    break;
                }
            }
            // After a closing quote, only the separator or the end of the line may follow.
            if (i < n && line.at(i) != separator)
                return false;
        } else {
            while (i < n && line.at(i) != separator) {
                if (line.at(i) == '"')
                    return false;
                field += line.at(i++);
            }
        }
        fields << field;
        if (i >= n)
            return true;
        ++i; // the separator
    }
}

Report run(const QString &tabelasDir, const TableDef &definition, const QStringList &sources, const Callbacks &callbacks)
{
    Report report;
    QList<Source> found;
    // A file is taken whatever its name. A directory contributes only its national files, sorted
    // by name, and a directory without any ends the run.
    for (const QString &path : sources) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            found << Source{path, kindOf(info.fileName())};
            continue;
        }
        qsizetype before = found.size();
        for (const QFileInfo &entry : QDir(path).entryInfoList(QDir::Files, QDir::Name))
            if (const Kind kind = kindOf(entry.fileName()); kind != Kind::Text)
                found << Source{entry.filePath(), kind};
        if (found.size() == before) {
            report.status = Status::Unreadable;
            report.detail = path + QStringLiteral(": nenhum arquivo LOG_LOCALIDADE, LOG_BAIRRO ou LOG_LOGRADOURO");
            return report;
        }
    }
    // Streets name their locality and district: those are read first.
    std::stable_sort(found.begin(), found.end(), [](const Source &a, const Source &b) { return a.kind < b.kind; });
    const bool streets = std::any_of(found.cbegin(), found.cend(), [](const Source &s) { return s.kind == Kind::Streets; });
    const bool localities = std::any_of(found.cbegin(), found.cend(), [](const Source &s) { return s.kind == Kind::Localities; });
    // Street lines could not be resolved without localities, so the run stops before any table is
    // started.
    if (streets && !localities) {
        report.status = Status::MissingLocalities;
        return report;
    }
    qint64 total = 0;
    for (const Source &s : found)
        total += QFileInfo(s.path).size();

    // The writer starts the replacement here. Returning without finish leaves the table in use as
    // it was.
    CepTableWriter writer(tabelasDir, definition);
    Importer importer(writer, report, callbacks, total);
    for (const Source &s : found)
        if (!importer.read(s))
            return report;
    report.localities = importer.localities();
    // A run that stored no code never replaces the table.
    if (report.ceps == 0) {
        report.status = Status::NothingFound;
        return report;
    }
    writer.finish();
    report.status = Status::Imported;
    return report;
}

} // namespace PostalImport
