#include "labels/LabelLayout.h"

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

void appendStreet(const LabelClient &c, QString &out)
{
    out.append(trim(c.end_cli));
    if (!c.num_cli.isEmpty())
        out.append(QLatin1Char(' ')).append(trim(c.num_cli));
    if (!c.com_cli.isEmpty())
        out.append(QLatin1Char(' ')).append(trim(c.com_cli));
}

// The district, city and state; a state stored blank prints as stored when
// nothing comes before it.
void appendPlace(const LabelClient &c, QString &out)
{
    const QStringView district = trim(c.bai_cli);
    out.append(district);
    if (!c.cid_cli.isEmpty()) {
        if (!district.isEmpty())
            out.append(u" - ");
        out.append(trim(c.cid_cli));
    }
    if (!c.uf_cli.isEmpty()) {
        if (!district.isEmpty() || !trim(c.uf_cli).isEmpty())
            out.append(u" - ");
        out.append(c.uf_cli);
    }
}

// Line index of client's label put after what out holds: the pieces go
// straight into the row's buffers, no text is made for them on the way.
void appendLine(const LabelClient &c, bool contactLayout, int index, QString &out)
{
    if (contactLayout) {
        switch (index) {
        case 0: out.append(trim(c.nom_cli)); break;
        case 1: out.append(u"A/C ").append(trim(c.con_cli)); break;
        case 2: appendStreet(c, out); break;
        case 3: appendPlace(c, out); break;
        case 4: out.append(c.cep_cli); break;
        }
        return;
    }
    switch (index) {
    case 0: out.append(trim(c.nom_cli)); break;
    case 1: appendStreet(c, out); break;
    case 2: appendPlace(c, out); break;
    case 3: out.append(c.cep_cli); break;
    }
}

} // namespace

LabelLayout::LabelLayout(const LabelModel &model) : model_(model), width_(model.width()) { startRow(); }

QString LabelLayout::trimmed(const QString &text)
{
    return trim(text).toString();
}

void LabelLayout::labelLines(const LabelClient &c, bool contactLayout, QString out[lineCount])
{
    for (int i = 0; i < lineCount; ++i) {
        out[i].clear();
        appendLine(c, contactLayout, i, out[i]);
    }
}

void LabelLayout::startRow()
{
    for (QString &line : lines_) {
        line.fill(QLatin1Char(' '), qMax(0, model_.leftMargin));
        line.reserve(256);
    }
}

void LabelLayout::add(const LabelClient &client, int column)
{
    const bool contactLayout = model_.contact && !trim(client.con_cli).isEmpty();
    const int margin = qMax(0, model_.leftMargin);
    const int gap = qMax(0, model_.charsBetween);
    const int c = column;
    for (int i = 0; i < lineCount; ++i) {
        QString &line = lines_[i];
        appendLine(client, contactLayout, i, line);
        if (c < model_.columns) {
            const int padded = width_ * c + margin + gap * c;
            if (line.size() < padded)
                line.resize(padded, QLatin1Char(' '));
        }
        line.truncate(width_ * c + margin + gap * (c - 1));
        if (c != model_.columns)
            line.resize(line.size() + gap, QLatin1Char(' '));
    }
}
