// Any text as a cursor filter: the parser must build a condition or refuse
// with a DbError quoting the text; a condition it builds must be one SQLite
// accepts, with one bound value per "?" and nothing of the text pasted in
// except the names of the table's own fields.
#include "FilterFields.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/FilterExpression.h"
#include "storage/SqlText.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>

namespace {

sqlite3 *schema()
{
    static sqlite3 *db = [] {
        sqlite3 *made = nullptr;
        QStringList columns;
        for (const FieldDef &field : filterFuzzFields())
            columns << SqlText::quote(field.name) + QLatin1Char(' ') + FieldCodec::declaredType(field);
        const QByteArray create = QStringLiteral("CREATE TABLE t (%1)").arg(columns.join(QLatin1String(", "))).toUtf8();
        if (sqlite3_open(":memory:", &made) != SQLITE_OK || sqlite3_exec(made, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        return made;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<FieldDef> fields = filterFuzzFields();
    try {
        const FilterExpression expression(text, fields);
        if (expression.sql().isEmpty()) {
            if (!expression.values().isEmpty())
                std::abort();
            return 0;
        }
        QString rest = expression.sql();
        for (const FieldDef &field : fields)
            rest.remove(SqlText::quote(field.name));
        static const QRegularExpression skeleton(QStringLiteral("^(?:[\\s()?<>=]|AND|OR|NOT|IS|NULL)*$"));
        if (!skeleton.match(rest).hasMatch())
            std::abort();
        const QByteArray sql = (QStringLiteral("SELECT rowid FROM t WHERE ") + expression.sql()).toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(schema(), sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            std::abort();
        const int marks = sqlite3_bind_parameter_count(statement);
        sqlite3_finalize(statement);
        if (marks != expression.values().size())
            std::abort();
    } catch (const DbError &e) {
        if (!e.message().contains(text))
            std::abort();
    }
    return 0;
}
