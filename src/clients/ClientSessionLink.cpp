#include "clients/ClientTables.h"

#include "storage/DbError.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"

namespace ClientTables {

namespace {

// The server: one write session over the four tables of the folder. Its
// statements are translated and bound by the session; a sibling table is
// reached by its name, and its delete runs inside the same transaction.
class SessionLink final : public Link
{
public:
    SessionLink(const QString &dir, FileTable *cli, FileTable *cli2, FileTable *situa, FileTable *supplier) : dir_(dir)
    {
        for (const QString &name : {kCli, kCli2, kSitua, kFor})
            if (!TableFile::exists(dir, name))
                throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(TableFile::path(dir, name)));
        session_ = TableSession::open(dir, {kCli, kCli2, kSitua, kFor});
        *cli = session_->columns(kCli);
        *cli2 = session_->columns(kCli2);
        *situa = session_->columns(kSitua);
        *supplier = session_->columns(kFor);
    }

    QVariantList first(const QString &sql, const QVariantList &values) override { return session_->rows(sql, values).value(0); }
    void runOnce(const QString &sql, const QVariantList &values) override { session_->run(sql, values); }
    // A batch's new rows go to the server together; a single insert's at once.
    void append(const QString &table, const QStringList &columns, const QString &sql, const QVariantList &values) override
    {
        if (batching_)
            session_->append(table, columns, values);
        else
            session_->run(sql, values);
    }
    void batchBegins() override { batching_ = true; }
    void batchEnds() noexcept override { batching_ = false; }
    void beginWrite() override { session_->beginWrite(); }
    void commit() override { session_->commit(); }
    void rollback() noexcept override { session_->rollback(); }

    std::optional<FileTable> attachSibling(const QString &table) override
    {
        if (!TableFile::exists(dir_, table))
            return std::nullopt;
        return TableSession::open(dir_, {table}, TableSession::Access::Read)->columns();
    }

private:
    QString dir_;
    std::unique_ptr<TableSession> session_;
    bool batching_ = false;
};

} // namespace

std::unique_ptr<Link> openSessionLink(const QString &dir, FileTable *cli, FileTable *cli2, FileTable *situa, FileTable *supplier)
{
    return std::make_unique<SessionLink>(dir, cli, cli2, situa, supplier);
}

} // namespace ClientTables
