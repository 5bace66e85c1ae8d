#include "labels/LabelLayout.h"

#include <algorithm>

namespace {

QStringView trim(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.sliced(begin, end - begin);
}

// The texts one label line is made of, in order: views of the client's
// fields and of fixed separators, so that a line is copied once, straight
// into the row it goes to.
struct Pieces
{
    QStringView part[8];
    int count = 0;
    Pieces &operator<<(QStringView text)
    {
        part[count++] = text;
        return *this;
    }
    qsizetype size() const
    {
        qsizetype total = 0;
        for (int i = 0; i < count; ++i)
            total += part[i].size();
        return total;
    }
};

void street(const LabelClient &c, Pieces &out)
{
    out << trim(c.end_cli);
    if (!c.num_cli.isEmpty())
        out << u" " << trim(c.num_cli);
    if (!c.com_cli.isEmpty())
        out << u" " << trim(c.com_cli);
}

// The district, city and state; a state stored blank prints as stored when
// nothing comes before it.
void place(const LabelClient &c, Pieces &out)
{
    const QStringView district = trim(c.bai_cli);
    out << district;
    if (!c.cid_cli.isEmpty()) {
        if (!district.isEmpty())
            out << u" - ";
        out << trim(c.cid_cli);
    }
    if (!c.uf_cli.isEmpty()) {
        if (!district.isEmpty() || !trim(c.uf_cli).isEmpty())
            out << u" - ";
        out << c.uf_cli;
    }
}

// Line index (0 to 4) of client's label.
Pieces lineOf(const LabelClient &c, bool contactLayout, int index)
{
    Pieces out;
    if (contactLayout) {
        switch (index) {
        case 0: out << trim(c.nom_cli); break;
        case 1: out << u"A/C " << trim(c.con_cli); break;
        case 2: street(c, out); break;
        case 3: place(c, out); break;
        case 4: out << c.cep_cli; break;
        }
        return out;
    }
    switch (index) {
    case 0: out << trim(c.nom_cli); break;
    case 1: street(c, out); break;
    case 2: place(c, out); break;
    case 3: out << c.cep_cli; break;
    }
    return out;
}

} // namespace

LabelLayout::LabelLayout(const LabelModel &model)
    : model_(model), width_(model.width()),
      full_(qMax(0, model.leftMargin) + qsizetype(qMax(0, width_)) * qMax(0, model.columns)
            + qsizetype(qMax(0, model.charsBetween)) * qMax(0, model.columns - 1))
{
    startRow();
}

QString LabelLayout::trimmed(const QString &text)
{
    return trim(text).toString();
}

void LabelLayout::labelLines(const LabelClient &c, bool contactLayout, QString out[lineCount])
{
    for (int i = 0; i < lineCount; ++i) {
        const Pieces pieces = lineOf(c, contactLayout, i);
        out[i].clear();
        for (int p = 0; p < pieces.count; ++p)
            out[i].append(pieces.part[p]);
    }
}

void LabelLayout::startRow()
{
    // The buffers keep their room row after row: a run allocates nothing.
    const qsizetype margin = qMax(0, model_.leftMargin);
    for (int i = 0; i < lineCount; ++i) {
        QString &line = lines_[i];
        if (line.size() != full_)
            line.resize(full_);
        std::fill_n(reinterpret_cast<char16_t *>(line.data()), margin, u' ');
        used_[i] = margin;
        text_[i] = false;
    }
}

// The label's line goes after what the row's line holds, all of it cut at
// the label's right edge; a column before the last is then filled with
// blanks to that edge and the blanks between labels follow.
void LabelLayout::add(const LabelClient &client, int column)
{
    const bool contactLayout = model_.contact && !trim(client.con_cli).isEmpty();
    const int margin = qMax(0, model_.leftMargin);
    const int gap = qMax(0, model_.charsBetween);
    const int c = column;
    const qsizetype edge = qsizetype(width_) * c + margin + qsizetype(gap) * (c - 1);
    for (int i = 0; i < lineCount; ++i) {
        QString &line = lines_[i];
        const Pieces pieces = lineOf(client, contactLayout, i);
        const qsizetype before = used_[i];
        const qsizetype kept = qMin(before + pieces.size(), edge);
        qsizetype size = c < model_.columns ? qMax(kept, edge) : kept;
        if (c != model_.columns)
            size += gap;
        if (line.size() < size)
            line.resize(size);
        used_[i] = size;
        char16_t *at = reinterpret_cast<char16_t *>(line.data()) + qMin(before, kept);
        char16_t *const keptEnd = reinterpret_cast<char16_t *>(line.data()) + kept;
        for (int p = 0; p < pieces.count && at < keptEnd; ++p) {
            const qsizetype n = qMin<qsizetype>(pieces.part[p].size(), keptEnd - at);
            std::copy_n(pieces.part[p].utf16(), n, at);
            at += n;
            if (!text_[i] && !trim(pieces.part[p].first(n)).isEmpty())
                text_[i] = true;
        }
        std::fill(keptEnd, reinterpret_cast<char16_t *>(line.data()) + size, u' ');
    }
}
