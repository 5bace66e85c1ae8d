/*
 * Turns the label selection window's boxes into a checked, parameterised query over the client
 * tables, and into log lines of what was chosen. normalised() caps and capitalises the typed
 * texts. check() validates the counts, the date groups and the numeric filters, and returns the
 * first problem with the box the cursor goes back to. statement() builds the SQL lines and their
 * named values, and prepare() puts both on a Query. A non-empty list of chosen clients takes the
 * place of every other filter. userFilters() reads from TbTit which user fields serve as the two
 * filters, and their captions.
 */
#include "labels/LabelSelection.h"

#include "storage/Query.h"
#include "storage/SortKey.h"
#include "storage/Table.h"

#include <QLocale>


namespace {

// A LIKE pattern (escape character: backslash) for the texts that begin with
// text; the "%", "_" and backslashes in text match only themselves.
QString likePrefix(const QString &text)
{
    // For example "A_B%" gives "A\_B\%%", and the final "%" is the only wildcard.
    QString pattern;
    pattern.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

struct GroupNames
{
    const char *column; // the client field
    const char *suffix; // of the parameter names
    const char *logTitle;
};
// Indexed by date group, in the order of dates[]. The suffix builds parameter names such as "Dia"
// + "Ani" + "1", which gives DiaAni1.
const GroupNames kGroups[LabelSelection::dateGroups] = {
    {"d.ani_cli", "Ani", "ANIVERSÁRIO: "},
    {"d.cad_cli", "Cad", "DATA DE CADASTRO: "},
    {"d.atu_cli", "Com", "DATA ÚLTIMA COMPRA: "},
};

bool filled(const QString &box) { return !box.trimmed().isEmpty(); }
// toInt() gives 0 for text that is not a number, so "ab" in a year box counts as year 0 and is
// refused as such.
int number(const QString &box) { return box.trimmed().toInt(); }

const QString kDay = QStringLiteral("Dia inválido!");
const QString kMonth = QStringLiteral("Mes inválido!");
const QString kYear = QStringLiteral("Ano inválido!");

// Same order as the indexes of DateGroupInput::box().
enum Box { Day1, Month1, Year1, Day2, Month2, Year2 };

bool parseNumber(const QString &text, double *out)
{
    bool ok = false;
    const QString t = text.trimmed();
    *out = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
    if (!ok)
        *out = QLocale::c().toDouble(t, &ok);
    return ok;
}

} // namespace

LabelSelection LabelSelection::normalised() const
{
    // Each text box of the selection window: its length (0: any) and
    // whether it turns letters to capitals. The route is free text.
    struct TextBox
    {
        // A pointer to member, so one table drives several fields of the copy.
        QString LabelSelection::*text;
        int maxLength;
        bool upper;
    };
    static const TextBox boxes[] = {
        {&LabelSelection::name, 40, true},     {&LabelSelection::city, 20, true},    {&LabelSelection::uf, 2, true},
        {&LabelSelection::situation, 1, true}, {&LabelSelection::district, 0, true}, {&LabelSelection::filter1, 0, true},
        {&LabelSelection::filter2, 0, true},
    };
    LabelSelection s = *this;
    for (const TextBox &box : boxes) {
        QString &text = s.*box.text;
        if (box.upper)
            text = text.toUpper();
        // Capitals first, then the cut: "sp " becomes "SP " and then "SP".
        if (box.maxLength > 0)
            text.truncate(box.maxLength);
    }
    return s;
}

bool DateGroupInput::anyFilled() const
{
    for (int i = 0; i < 6; ++i)
        if (filled(box(i)))
            return true;
    return false;
}

QString DateGroupInput::box(int index) const
{
    const QString *const boxes[] = {&day1, &month1, &year1, &day2, &month2, &year2};
    // An index out of range gives an empty string, which filled() treats as an empty box.
    return index >= 0 && index < 6 ? *boxes[index] : QString();
}

QString LabelSelection::userField(int n)
{
    // userField(3) gives "C03_cli". Outside 1 to 10 the result is empty, and callers take that as
    // no field.
    return n >= 1 && n <= 10 ? QStringLiteral("C%1_cli").arg(n, 2, 10, QLatin1Char('0')) : QString();
}

// The rule of one box when it is left: a from-box against its own limits,
// a filled to-box against the from-boxes. Each problem names the box the
// cursor goes back to.
LabelSelection::Problem LabelSelection::checkLeaving(const DateGroupInput &g, int index, int box)
{
    const auto problem = [index](const QString &message, int at) { return Problem{message, index, at}; };
    // An empty box never raises a problem of its own; pairing is checked in checkGroup.
    if (!filled(g.box(box)))
        return {};
    // Empty boxes read as 0 here.
    const int d1 = number(g.day1), m1 = number(g.month1), y1 = number(g.year1);
    const int d2 = number(g.day2), m2 = number(g.month2), y2 = number(g.year2);
    const bool hd1 = filled(g.day1), hm1 = filled(g.month1), hy1 = filled(g.year1);
    const bool hd2 = filled(g.day2), hm2 = filled(g.month2);
    switch (box) {
    case Day1:
        // Only the upper bound is checked here. Whether the whole date exists is checked in
        // checkGroup, once all the to-boxes are filled.
        return d1 >= 32 ? problem(kDay, Day1) : Problem{};
    case Month1:
        return m1 > 12 ? problem(kMonth, Month1) : Problem{};
    case Year1:
        return y1 == 0 ? problem(kYear, Year1) : Problem{};
    case Day2:
        // Without a from-month the days form the range on their own, so 10 to 05 is refused.
        if (d2 >= 32 || (!hm1 && d2 < d1))
            return problem(kDay, Day2);
        return {};
    case Month2:
        if (m2 >= 13)
            return problem(kMonth, Month2);
        // Without a from-year the months compare on their own: 05 to 03 is refused, and within one
        // month the days decide.
        if (!hy1) {
            if (m2 < m1)
                return problem(QStringLiteral("Mês inválido!"), Month2);
            if (m2 == m1 && hd1 && hd2 && d2 < d1)
                return problem(kDay, Day2);
        }
        return {};
    case Year2:
        // A to-year before the from-year is refused. When the years are equal, the months decide,
        // and then the days.
        if (y2 == 0 || y2 < y1)
            return problem(kYear, Year2);
        if (y2 == y1 && hm1 && hm2 && m2 < m1)
            return problem(kMonth, Month2);
        if (y2 == y1 && m2 == m1 && hd1 && hd2 && d2 < d1)
            return problem(kDay, Day2);
        return {};
    }
    return {};
}

// The rules of the boxes when left, applied to the whole group at once so
// that a box never left (or filled from the command line) is checked too;
// a to-box without its from-box is refused, never bound empty.
LabelSelection::Problem LabelSelection::checkGroup(const DateGroupInput &g, int index)
{
    const auto problem = [index](const QString &message, int box) { return Problem{message, index, box}; };
    // The from-boxes come first, so their own limits are reported before any pairing problem.
    for (int b = Day1; b <= Year1; ++b)
        if (const Problem p = checkLeaving(g, index, b))
            return p;
    const bool hd1 = filled(g.day1), hm1 = filled(g.month1), hy1 = filled(g.year1);
    const bool hd2 = filled(g.day2), hm2 = filled(g.month2), hy2 = filled(g.year2);
    // Each part must be filled on both sides or on neither. The cursor goes to the empty one: with
    // the day1 box filled and the day2 box empty, it goes to Day2.
    if (hd1 != hd2)
        return problem(kDay, hd1 ? Day2 : Day1);
    if (hm1 != hm2)
        return problem(kMonth, hm1 ? Month2 : Month1);
    if (hy1 != hy2)
        return problem(kYear, hy1 ? Year2 : Year1);
    // The to-boxes come after the pairing, so their comparisons always meet filled from-boxes.
    for (int b = Day2; b <= Year2; ++b)
        if (const Problem p = checkLeaving(g, index, b))
            return p;
    // The pairing has passed, so all six boxes are filled here.
    if (hd2 && hm2 && hy2) {
        const int d1 = number(g.day1), m1 = number(g.month1), y1 = number(g.year1);
        const int d2 = number(g.day2), m2 = number(g.month2), y2 = number(g.year2);
        // A whole date must exist (31/02 does not).
        if (m1 < 1)
            return problem(kMonth, Month1);
        if (m2 < 1)
            return problem(kMonth, Month2);
        // QDate(2023, 2, 31) is invalid, so 31/02/2023 sends the cursor to Day1.
        if (!QDate(y1, m1, d1).isValid())
            return problem(kDay, Day1);
        if (!QDate(y2, m2, d2).isValid())
            return problem(kDay, Day2);
    }
    return {};
}

LabelSelection::Problem LabelSelection::check() const
{
    // Both counts must lie between 1 and maxCount.
    const std::pair<int, const char *> counts[] = {{startAt, "Iniciar na etiqueta"}, {copies, "Cópias"}};
    for (const auto &[value, caption] : counts)
        if (value < 1 || value > maxCount)
            return {QStringLiteral("\"%1\" deve ser um número inteiro de 1 a %2.").arg(QString::fromUtf8(caption)).arg(maxCount)};
    // A non-empty list of chosen clients skips the date and filter checks, because statement()
    // then ignores those filters.
    if (chooseClients && !clients.isEmpty())
        return {};
    for (int i = 0; i < dateGroups; ++i)
        if (const Problem p = checkGroup(dates[i], i))
            return p;
    const std::pair<int, const QString *> filters[] = {{filter1Field, &filter1}, {filter2Field, &filter2}};
    for (int i = 0; i < 2; ++i) {
        double value = 0;
        // Only a numeric user field with text in its box is parsed. The problem carries no date
        // group (-1) and the filter's number, 1 or 2.
        if (numericUserField(filters[i].first) && filled(*filters[i].second) && !parseNumber(*filters[i].second, &value))
            return {QStringLiteral("'%1' não é um valor numérico válido").arg(filters[i].second->trimmed()), -1, i + 1};
    }
    return {};
}

LabelSelection::Statement LabelSelection::statement() const
{
    Statement s;
    QStringList &l = s.lines;
    // Columns 1 to 9 are in the order LabelQuerySource::next() reads them, and d1.* follows them.
    // The RIGHT JOIN keeps clients that have no TbCli2 row.
    l << QStringLiteral("Select D.cod_cli, D.nom_cli, D.end_cli,") << QStringLiteral("       D.num_cli, D.com_cli, D.cid_cli,")
      << QStringLiteral("       D.Uf_cli,  D.cep_cli, d.con_cli,") << QStringLiteral("       D.bai_cli, d1.* ")
      << QStringLiteral("From \"TbCli2.db\" d1 RIGHT JOIN \"TbCli.db\" D") << QStringLiteral("     ON d1.Cod_cli = d.Cod_cli")
      << QStringLiteral("Where ( d.cod_cli > 0 ) ");
    if (chooseClients && !clients.isEmpty()) {
        // Codes are numbers the program itself chose; nothing typed goes in.
        l << QStringLiteral(" AND ( d.COD_CLI IN( ");
        // Clients 7 and 12 give the lines "7, " and "12)", and the ")" after them closes the AND
        // group.
        for (qsizetype i = 0; i < clients.size(); ++i)
            l << QString::number(clients.at(i)) + (i + 1 < clients.size() ? QStringLiteral(", ") : QStringLiteral(")"));
        l << QStringLiteral(")");
    } else {
        // Appends one condition line and binds its single parameter.
        const auto add = [&s](const QString &line, const char *name, const QVariant &value) {
            s.lines << line;
            s.values.insert(QString::fromLatin1(name), value);
        };
        // The beginning of the name as people read it: the sort key the file
        // keeps beside the name against the key of what was typed (trimmed,
        // so a leading or trailing blank changes nothing), blind to accents
        // and case ("JOSE" selects JOSÉ and José). A name's key begins with
        // the key of each of its beginnings. A LIKE prefix (the query's LIKE
        // tells capitals apart, and keys are capitals) rather than
        // SubString(), which would keep "Order by d.nom_cli" from becoming
        // the key order.
        const QString nameKey = SortKey::of(name.trimmed());
        if (!nameKey.isEmpty())
            add(QStringLiteral(" and ( d.\"%1\" like :Cliente escape '\\' )").arg(SortKey::column(QStringLiteral("nom_cli"))), "Cliente",
                likePrefix(nameKey));
        if (filled(city))
            add(QStringLiteral("and d.cid_cli= :Cidade"), "Cidade", city.trimmed());
        if (filled(uf))
            add(QStringLiteral("and d.Uf_cli=:Uf"), "Uf", uf.trimmed());
        if (filled(situation))
            add(QStringLiteral("and d.Sit_cli=:Sit"), "Sit", situation.trimmed());
        if (filled(district))
            add(QStringLiteral("and d.Bai_Cli=:Bairro"), "Bairro", district.trimmed());
        // The code range applies only when codeTo > 0. codeFrom is bound as it is, so 0 to 50
        // selects codes 1 to 50 under "cod_cli > 0".
        if (codeTo > 0) {
            add(QStringLiteral("and d.cod_cli >= :cod_inicial and d.cod_cli <= :cod_final"), "Cod_inicial", codeFrom);
            s.values.insert(QStringLiteral("Cod_final"), codeTo);
        }
        // An empty CEP, or one equal to emptyCep(), filters nothing.
        if (cep != emptyCep() && !cep.isEmpty())
            add(QStringLiteral("and d.Cep_cli= :CEP"), "CEP", cep);
        const std::pair<int, const QString *> filters[] = {{filter1Field, &filter1}, {filter2Field, &filter2}};
        for (int i = 0; i < 2; ++i) {
            const QString field = userField(filters[i].first);
            if (field.isEmpty() || !filled(*filters[i].second))
                continue;
            // The parameters are Filtro1 and Filtro2.
            const QByteArray param = "Filtro" + QByteArray::number(i + 1);
            QVariant value = filters[i].second->trimmed();
            double n = 0;
            // The numeric fields compare as numbers ("5" equals 5,00).
            if (numericUserField(filters[i].first) && parseNumber(value.toString(), &n))
                value = n;
            // The field name comes from userField()'s fixed pattern; the typed value is only ever
            // bound.
            add(QStringLiteral("and d1.%1 = :%2").arg(field, QLatin1String(param)), param.constData(), value);
        }
        for (int g = 0; g < dateGroups; ++g) {
            const DateGroupInput &in = dates[g];
            const QString column = QString::fromLatin1(kGroups[g].column);
            const QString suffix = QString::fromLatin1(kGroups[g].suffix);
            // Only the to-boxes choose the form of the condition, and the from-boxes give the
            // lower bounds.
            const bool d = filled(in.day2), m = filled(in.month2), y = filled(in.year2);
            const auto pair = [&](const QString &expression, const QString &param, const QVariant &from, const QVariant &to) {
                l << QStringLiteral("and ") + expression + QStringLiteral(">=:") + param + QStringLiteral("1 ")
                  << QStringLiteral("and ") + expression + QStringLiteral("<=:") + param + QStringLiteral("2 ");
                s.values.insert(param + QLatin1Char('1'), from);
                s.values.insert(param + QLatin1Char('2'), to);
            };
            const auto part = [&](const char *unit) { return QStringLiteral("extract(%1 from %2)").arg(QLatin1String(unit), column); };
            const auto dayPair = [&] { pair(part("day"), QStringLiteral("Dia") + suffix, number(in.day1), number(in.day2)); };
            const auto monthPair = [&] { pair(part("month"), QStringLiteral("Mes") + suffix, number(in.month1), number(in.month2)); };
            const auto yearPair = [&] { pair(part("year"), QStringLiteral("Ano") + suffix, number(in.year1), number(in.year2)); };
            // All three parts filled: one range of whole dates on the column.
            if (d && m && y) {
                // Each group its own pair of dates.
                l << QStringLiteral("and (") + column + QStringLiteral(" >=:Data") + suffix + QStringLiteral("1) ")
                  << QStringLiteral("and (") + column + QStringLiteral(" <=:Data") + suffix + QStringLiteral("2) ");
                s.values.insert(QStringLiteral("Data") + suffix + QLatin1Char('1'), QDate(number(in.year1), number(in.month1), number(in.day1)));
                s.values.insert(QStringLiteral("Data") + suffix + QLatin1Char('2'), QDate(number(in.year2), number(in.month2), number(in.day2)));
            } else if (d && m) {
                // Month and day as one ordered key: 25/03 to 05/04 is a range.
                pair(QStringLiteral("(%1*100+%2)").arg(part("month"), part("day")), QStringLiteral("MesDia") + suffix,
                     number(in.month1) * 100 + number(in.day1), number(in.month2) * 100 + number(in.day2));
            } else if (m && y) {
                // 03/2021 to 02/2022 binds 202103 to 202202.
                pair(QStringLiteral("(%1*100+%2)").arg(part("year"), part("month")), QStringLiteral("AnoMes") + suffix,
                     number(in.year1) * 100 + number(in.month1), number(in.year2) * 100 + number(in.month2));
            } else if (d && y) {
                // Day and year without a month give two separate ranges. Days 1 to 10 of 2020 to
                // 2021 select those days in every month of both years.
                yearPair();
                dayPair();
            } else if (d) {
                // A single part is compared on its own, for example the months of the birthday in
                // every year.
                dayPair();
            } else if (m) {
                monthPair();
            } else if (y) {
                yearPair();
            }
        }
        // The route is bound exactly as typed, untrimmed, whenever it is not empty.
        if (!route.isEmpty())
            add(QStringLiteral("and (d.rot_cli = :Rota)"), "Rota", route);
    }
    // Clients with the same CEP are ordered by name, and then by code.
    switch (order) {
    case Order::Alphabetical: l << QStringLiteral("Order by d.nom_cli"); break;
    case Order::Code: l << QStringLiteral("Order by d.cod_cli"); break;
    case Order::Cep: l << QStringLiteral("Order by d.cep_cli, d.nom_cli, d.cod_cli"); break;
    }
    return s;
}

void LabelSelection::prepare(Query &query) const
{
    prepare(query, statement());
}

void LabelSelection::prepare(Query &query, const Statement &s)
{
    // The lines are joined with newlines, and each named value is bound under its key.
    query.setSql(s.lines.join(QLatin1Char('\n')));
    for (auto it = s.values.cbegin(); it != s.values.cend(); ++it)
        query.bindValue(it.key(), it.value());
}

QStringList LabelSelection::logLines(const QDateTime &now) const
{
    QStringList l;
    l << QStringLiteral("DATA: %1 HORA: %2").arg(now.toString(QStringLiteral("dd/MM/yyyy")), now.toString(QStringLiteral("HH:mm:ss")));
    const std::pair<const char *, const QString *> texts[] = {
        {"NOME: ", &name}, {"CIDADE: ", &city}, {"UF: ", &uf}, {"SITUAÇÃO: ", &situation}};
    // Only the texts that are not empty are logged, and they appear as the selection holds them.
    for (const auto &[title, text] : texts)
        if (!text->isEmpty())
            l << QString::fromUtf8(title) + *text;
    for (int g = 0; g < dateGroups; ++g) {
        const DateGroupInput &in = dates[g];
        // The six boxes are logged as typed, so empty ones show as blanks between the slashes.
        if (in.anyFilled())
            l << QString::fromUtf8(kGroups[g].logTitle)
                     + QStringLiteral("%1 / %2 / %3 a %4 / %5 / %6").arg(in.day1, in.month1, in.year1, in.day2, in.month2, in.year2);
    }
    // The code range is logged when codeFrom > 0.
    if (codeFrom > 0)
        l << QStringLiteral("CÓDIGOS: %1 a %2").arg(codeFrom).arg(codeTo);
    if (cep != emptyCep() && !cep.isEmpty())
        l << QStringLiteral("CEP: ") + cep;
    // Entries of the first two orders never named theirs; they stay as they were.
    if (order == Order::Cep)
        l << QStringLiteral("ORDEM: CEP");
    // A trailing empty line separates one log entry from the next.
    l << QString();
    return l;
}

LabelSelection::UserFilters LabelSelection::userFilters(const QString &companyDir)
{
    UserFilters f;
    Table titles;
    titles.setDirectory(companyDir);
    titles.setTableName(QStringLiteral("TbTit"));
    titles.open();
    // An empty TbTit leaves both filters as UserFilters starts them.
    if (titles.isEmpty())
        return f;
    const char *const keys[] = {"M01_Tit", "M02_Tit"};
    for (int i = 0; i < 2; ++i) {
        // M01_Tit and M02_Tit each hold a field number. A number outside 1 to 10 leaves that
        // filter unset.
        const int n = int(titles.asInt(QString::fromLatin1(keys[i])));
        if (userField(n).isEmpty())
            continue;
        f.field[i] = n;
        const QString title = titles.asString(QStringLiteral("C%1_Tit").arg(n, 2, 10, QLatin1Char('0')));
        // The first letter is capitalised and at most 14 more are lowercased: "DATA DE VISITA"
        // gives "Data de visita".
        f.caption[i] = title.left(1).toUpper() + title.mid(1, 14).toLower();
    }
    return f;
}
