/*
 * Decides whether an operator's name and typed password release one right of one module. The
 * password is matched against the operator table; a level of 0 passes everything, and any other
 * level passes only when its rights string for the module has 'S' at the given position.
 */
#include "access/AccessGrant.h"

#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"

namespace AccessGrant {

Result check(const QString &name, const QString &typedPassword, int position, const QString &module)
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return Result::WrongPassword;
    Table &operators = global->TbOpr;
    // The typed password is upper-cased, put through Kernix::Converte and cut to eight characters
    // before it is matched against sen_opr.
    const QString stored = Kernix::Converte(typedPassword.toUpper(), 8).left(8);
    operators.setIndexFieldNames(QStringLiteral("nom_opr;sen_opr"));
    if (!operators.locate(QStringLiteral("nom_opr;sen_opr"), {name, stored}))
        return Result::WrongPassword;
    const int level = int(operators.asInt(QStringLiteral("niv_opr")));
    if (level == 0)
        return Result::Granted;
    Table &levels = global->TbNiv;
    levels.setFiltered(false);
    levels.setIndexFieldNames(QStringLiteral("cod_niv;mod_niv"));
    if (levels.locate(QStringLiteral("cod_niv;mod_niv"), {level, module})) {
        const QString rights = levels.asString(QStringLiteral("ace_niv"));
        // position is 1-based, so 3 tests the third character of ace_niv. A position out of range,
        // a missing level row or any character but 'S' ends as NotAllowed.
        if (position >= 1 && position <= rights.size() && rights[position - 1] == QLatin1Char('S'))
            return Result::Granted;
    }
    return Result::NotAllowed;
}

} // namespace AccessGrant
