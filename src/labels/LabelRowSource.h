#pragma once

#include <QList>
#include <QString>

// The fields of one selected client that a label shows, as stored.
struct LabelClient
{
    QString nom_cli, end_cli, num_cli, com_cli, bai_cli, cid_cli, uf_cli, cep_cli, con_cli;
};

// The clients a run prints, in order, read one at a time so that a large
// selection is never held whole.
class LabelRowSource
{
public:
    virtual ~LabelRowSource() = default;
    // How many clients next() will give in all (the progress counts on it).
    virtual int count() = 0;
    // The next client; false when there are no more (or reading failed, the
    // user having been told).
    virtual bool next(LabelClient *client) = 0;
};

// Clients already in memory (tests, small runs).
class LabelClientList : public LabelRowSource
{
public:
    explicit LabelClientList(QList<LabelClient> clients) : clients_(std::move(clients)) {}
    int count() override { return int(clients_.size()); }
    bool next(LabelClient *client) override
    {
        if (at_ >= clients_.size())
            return false;
        *client = clients_.at(at_++);
        return true;
    }

private:
    QList<LabelClient> clients_;
    qsizetype at_ = 0;
};
