#pragma once

#include "companies/CompanyForm.h"

// The company register's text boxes, described once: where each sits, the
// TbEmp column it shows, how it is typed and the check run when it is left.
// The window builds, loads, reads, clears and enables its boxes from this
// table; combo boxes, the observations and the logo are its own.
namespace CompanyBoxes {

enum class Page { Header, Ficha, Complemento };

// How the column's value becomes the box's text and back.
enum class Kind {
    Text,   // the column as text, trimmed
    Code,   // the company code in its display format
    Date,   // dd/MM/yyyy, empty when none
    Rate,   // two decimals with a comma
    Level,  // a number, empty for 0
    Company,    // a company code shown as its name
    Accountant, // an accountant code shown as the accountant's name
};

enum class Mask { None, Cep, Cnpj, Cpf, Date };

// The check run when the box is left with Enter or Tab.
enum class Check { None, NewCode, Cnpj, Cpf, HeadOffice, Central, Level, Accountant };

struct Box
{
    const char *name;
    const char *column;
    Kind kind;
    int length; // maximum length; 0: the mask sets it
    bool upper; // letters typed become capitals
    Mask mask;
    Check check;
    QString CompanyForm::*text = nullptr; // where the typed text goes (stored form for masks)
    int CompanyForm::*code = nullptr;     // where the chosen code or number goes
    bool insertOnly = false;              // enabled only while inserting
    // Place: page, grid row and column pair, columns spanned, caption.
    Page page = Page::Ficha;
    int row = 0, col = 0, span = 1;
    const char *label = "";
};

// In the order the window lays them out.
const Box *begin();
const Box *end();
const Box *find(const char *name);

// Every box, for range loops.
struct All
{
    const Box *begin() const { return CompanyBoxes::begin(); }
    const Box *end() const { return CompanyBoxes::end(); }
};
inline All all() { return {}; }

// The input mask of a masked box (MaskedText's notation); empty for none.
QString maskOf(const Box &box);

} // namespace CompanyBoxes
