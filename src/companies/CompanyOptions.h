#pragma once

#include <QString>

// The company's packed flag strings cfg_emp and lfc_emp, one character a
// position (1-based as their layouts number them). Boxes the window shows
// write their positions; every other position keeps what was stored, since
// the sibling programs own them.
class CompanyOptions
{
public:
    static constexpr int cfgLength = 87;
    static constexpr int lfcLength = 20;

    // Positions of cfg_emp that this program reads, writes or fixes; "S" is
    // on and "N" off for the flags. The ones not named are flags of the
    // sibling programs, kept as stored.
    enum CfgPosition {
        CodCli = 1,               // "Gerar o código automaticamente": client codes are generated
        Issqn = 5,                // "S": ISSQN taxpayer
        Ipi = 6,                  // "S": IPI taxpayer
        AlwaysOn = 7,             // always "S"
        AlwaysOff = 10,           // always "N"
        DarfType = 12,            // index of the DARF type as a digit, "9" when none
        PaidLetter = 21,          // situation letter of paid entries, blank when none
        WrittenOffLetter = 22,    // situation letter of written-off entries, "B" when none
        PayInstallments = 23,     // two digits, two blanks when none (23-24)
        ReceiveInstallments = 25, // two digits, two blanks when none (25-26)
        NegotiatedLetter = 28,    // situation letter of negotiated entries, blank when none
        ProfitType = 29,          // "P", "R", "A" or "N"
        SupplierLink = 36,        // "S": a client may be linked to a supplier of TbFor
        AccountPlan = 73,         // "0" first account plan, "1" the second
        PlanResponsible = 76,     // two characters, two blanks when none (76-77)
        TaxRegime = 83,           // "1", "2" or "3", blank when none
    };
    // Positions of lfc_emp (the tax books).
    enum LfcPosition {
        FixedOff = 1,        // 1 to fixedOffCount: always "N"
        Inventory = 6,       // inventory book kept
        EntryCheck = 8,      // entries are checked when posted
        SearchOrder = 9,     // "0" or "1"
        SimNac = 19,         // "Simples Nacional"
        BookkeepingKind = 20 // code of the bookkeeping kind, "0" when none
    };
    static constexpr int fixedOffCount = 5;

    // A new company: every flag "N", with the fixed and "empty" values of
    // the positions that are not flags.
    static CompanyOptions forNewCompany();
    // A stored company; short strings are completed with the new company's values.
    CompanyOptions(const QString &cfg, const QString &lfc);

    QString cfg() const { return cfg_; }
    QString lfc() const { return lfc_; }
    QChar cfgAt(CfgPosition position) const { return cfg_.at(position - 1); }
    QChar lfcAt(LfcPosition position) const { return lfc_.at(position - 1); }

    bool cfgFlag(CfgPosition position) const { return cfgAt(position) == QLatin1Char('S'); }
    void setCfgFlag(CfgPosition position, bool on) { setCfg(position, on ? QStringLiteral("S") : QStringLiteral("N")); }
    void setCfg(CfgPosition position, const QString &characters);
    bool lfcFlag(LfcPosition position) const { return lfcAt(position) == QLatin1Char('S'); }

    // Whether a position the working company's data module depends on
    // (ISSQN, IPI, DARF type, profit type, inventory, entry check) differs.
    bool differsForModule(const CompanyOptions &other) const;

    // The positions the program itself fixes, whatever is stored.
    void applyFixed();

    // tip_emp for the modality letter chosen: "Simples Nacional" stores "G"
    // unless the company is not a taxpayer ("0").
    QString companyType(QChar modality) const;

private:
    CompanyOptions() = default;
    QString cfg_;
    QString lfc_;
};
