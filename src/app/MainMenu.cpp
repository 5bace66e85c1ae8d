/*
 * Holds the main window's tool buttons and menu entries as constant tables and gives read-only
 * access to them. Each button names, in its entry field, the menu entry it acts as, and entryNamed
 * maps such a name back to the entry. Entries that leave out the trailing fields get OpenWindow as
 * their action, front false and no level check.
 */
#include "app/MainMenu.h"

#include <Qt>

namespace MainMenu {

namespace {

// Tags are passed on as written. The bForCep button names an entry of the same name that has an
// empty caption, so it is reachable only through this button.
const ButtonDef kButtons[] = {
    {"bForCli", "Clientes", "CadMen", 0},
    {"bForEtq", "Etiquetas", "EtqMen", 0},
    {"bForCep", "Pesquisa de CEPs", "bForCep", 0},
    {"Separador1", "", "", 0},
    {"bForEmp", "Empresas", "EmpArq", 1},
    {"bForCalc", "Calculadora", "CalcArq", 2},
    {"bForPer", "Período", "Cld_Arq", 0},
    {"bForBac", "Backup", "BacArq", 0},
    {"bForOpr", "Operadores", "OprArq", 0},
};

// clang-format off
const MenuEntry kEntries[] = {
//   name       caption                                  key          module     backup rule             action              front  level
    {"CadMen",  "&Clientes",                            0,           "CAD_CLI", true,  Rule::Company,   Action::OpenWindow, false, true},
    {"EtqMen",  "&Etiquetas",                           0,           "CAD_ETQ", true,  Rule::Company,   Action::OpenWindow, false, true},
    {"EmpArq",  "&Empresas",                            Qt::Key_F2,  "CAD_EMP", true,  Rule::Window},
    {"BacArq",  "Back&up",                              Qt::Key_F3,  "",        true,  Rule::Company},
    {"CalcArq", "&Calculadora",                         Qt::Key_F4,  "",        false, Rule::Window},
    {"Cld_Arq", "Ca&lendário",                          Qt::Key_F9,  "",        true,  Rule::Window},
    {"OprArq",  "&Operadores",                          Qt::Key_F10, "",        true,  Rule::Window},
    {"NivArq",  "&Níveis de Senhas",                    0,           "",        true,  Rule::LevelZero, Action::OpenWindow, true},
    {"ImpArq",  "&Impressora",                          0,           "CAD_IMP", true,  Rule::Window},
    {"PerArq",  "&Aparência",                           Qt::Key_F11, "",        true,  Rule::Window},
    {"TitArq",  "Títulos de Campos",                    0,           "CAD_TIT", true,  Rule::Company,   Action::OpenWindow, true},
    {"Trv_con", "T&ravamento",                          0,           "",        false, Rule::Window},
    {"ExpOut",  "&Exportação de Dados Formato CSV",     0,           "EXP_OUT", true,  Rule::Company},
    // Its window checks the insert right and the backup marker itself.
    {"ImpCli",  "&Importação de Clientes Formato CSV",  0,           "",        false, Rule::Company,   Action::OpenWindow, false, true},
    {"Sobre1",  "So&bre",                               0,           "",        false, Rule::Always,    Action::About},
    {"Sair1",   "&Sair",                                Qt::Key_F12, "",        false, Rule::Always,    Action::Exit},
    // Only a tool button acts as it.
    {"bForCep", "",                                     0,           "CAD_CEP", true,  Rule::CepTable},
};
// clang-format on

} // namespace

// The spans cover the whole static tables, so they stay valid for the whole run.
std::span<const ButtonDef> buttons() { return kButtons; }

std::span<const MenuEntry> entries() { return kEntries; }

// A linear, case-sensitive search that returns the first entry with that name. It returns nullptr
// when none matches, as for the separator's empty entry name, since every entry in kEntries has a
// non-empty name.
const MenuEntry *entryNamed(const QString &name)
{
    for (const MenuEntry &e : kEntries)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

} // namespace MainMenu
