/*
 * Builds and edits the packed option strings cfg_emp and lfc_emp. A new company's strings start as
 * all "N", then kNewCfg and kNewLfc write their non-flag defaults over the matching positions. A
 * stored string shorter than its layout is padded with the new company's characters from its own
 * length on, so every position up to cfgLength or lfcLength exists for cfgAt and lfcAt. Setters
 * replace characters in place at 1-based positions.
 */
#include "companies/CompanyOptions.h"

namespace {

using O = CompanyOptions;

// What a new company holds in the positions that are not "N".
struct Default
{
    // 1-based, as in the CfgPosition and LfcPosition enums.
    int position;
    // Can span several positions. For example, PayInstallments 23 with "  " fills positions 23 and
    // 24.
    const char *text;
};
const Default kNewCfg[] = {
    {O::AlwaysOn, "S"},         {O::DarfType, "9"},         {O::PaidLetter, " "},
    {O::WrittenOffLetter, "B"}, {O::PayInstallments, "  "}, {O::ReceiveInstallments, "  "},
    {O::NegotiatedLetter, " "}, {O::AccountPlan, "0"},      {O::PlanResponsible, "  "},
    {O::TaxRegime, " "},
};
const Default kNewLfc[] = {{O::SearchOrder, "0"}, {O::BookkeepingKind, "0"}};

template <std::size_t N>
QString filled(int length, const Default (&defaults)[N])
{
    QString s(length, QLatin1Char('N'));
    for (const Default &d : defaults)
        s.replace(d.position - 1, int(qstrlen(d.text)), QLatin1String(d.text));
    return s;
}

QString newCfg() { return filled(O::cfgLength, kNewCfg); }
QString newLfc() { return filled(O::lfcLength, kNewLfc); }

QString completed(const QString &stored, const QString &defaults)
{
    // A stored string at full length or longer is kept whole.
    if (stored.size() >= defaults.size())
        return stored;
    // For example, a stored cfg of 80 characters gets positions 81 to 87 from the new company's
    // string, so TaxRegime (83) becomes blank.
    return stored + defaults.mid(stored.size());
}

} // namespace

CompanyOptions CompanyOptions::forNewCompany()
{
    CompanyOptions o;
    o.cfg_ = newCfg();
    o.lfc_ = newLfc();
    return o;
}

CompanyOptions::CompanyOptions(const QString &cfg, const QString &lfc)
    : cfg_(completed(cfg, newCfg())), lfc_(completed(lfc, newLfc()))
{
}

void CompanyOptions::setCfg(CfgPosition position, const QString &characters)
{
    // Overwrites characters.size() characters starting at the position. Two characters at 23 set
    // both 23 and 24.
    cfg_.replace(position - 1, characters.size(), characters);
}

void CompanyOptions::applyFixed()
{
    setCfgFlag(AlwaysOn, true);
    setCfgFlag(AlwaysOff, false);
    // Positions 1 to fixedOffCount (5) of lfc_emp become "N".
    lfc_.replace(FixedOff - 1, fixedOffCount, QString(fixedOffCount, QLatin1Char('N')));
}

bool CompanyOptions::differsForModule(const CompanyOptions &other) const
{
    for (CfgPosition p : {Issqn, Ipi, DarfType, ProfitType})
        if (cfgAt(p) != other.cfgAt(p))
            return true;
    for (LfcPosition p : {Inventory, EntryCheck})
        if (lfcAt(p) != other.lfcAt(p))
            return true;
    return false;
}

QString CompanyOptions::companyType(QChar modality) const
{
    // "G" requires the SimNac flag to be "S" and a modality other than "0"; otherwise the modality
    // letter itself is stored.
    if (lfcFlag(SimNac) && modality != QLatin1Char('0'))
        return QStringLiteral("G");
    return QString(modality);
}
