#include "labels/LabelLayout.h"

LabelLayout::LabelLayout(const LabelModel &model) : model_(model), width_(model.width()) { startRow(); }

QString LabelLayout::trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

void LabelLayout::labelLines(const LabelClient &c, bool contactLayout, QString out[lineCount])
{
    QString street = trimmed(c.end_cli);
    if (!c.num_cli.isEmpty())
        street += QLatin1Char(' ') + trimmed(c.num_cli);
    if (!c.com_cli.isEmpty())
        street += QLatin1Char(' ') + trimmed(c.com_cli);

    const QString district = trimmed(c.bai_cli);
    QString place = district;
    if (!c.cid_cli.isEmpty())
        place += district.isEmpty() ? trimmed(c.cid_cli) : QStringLiteral(" - ") + trimmed(c.cid_cli);
    if (!c.uf_cli.isEmpty())
        place += district.isEmpty() && trimmed(c.uf_cli).isEmpty() ? c.uf_cli : QStringLiteral(" - ") + c.uf_cli;

    if (contactLayout) {
        out[0] = trimmed(c.nom_cli);
        out[1] = QStringLiteral("A/C ") + trimmed(c.con_cli);
        out[2] = street;
        out[3] = place;
        out[4] = c.cep_cli;
    } else {
        out[0] = trimmed(c.nom_cli);
        out[1] = street;
        out[2] = place;
        out[3] = c.cep_cli;
        out[4].clear();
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
    QString texts[lineCount];
    labelLines(client, model_.contact && !trimmed(client.con_cli).isEmpty(), texts);
    const int margin = qMax(0, model_.leftMargin);
    const int gap = qMax(0, model_.charsBetween);
    const int c = column;
    for (int i = 0; i < lineCount; ++i) {
        QString &line = lines_[i];
        line += texts[i];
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
