#pragma once

#include <QString>

// The client register's boxes, described once: the control, the client
// field behind it, how it is typed, the check run when it is left and where
// it sits. The window builds, loads, reads, clears and enables its controls
// from this table.
namespace ClientBoxes {

enum class Page { Header, Ficha, Complemento };

// The control and how the field's value becomes its text and back.
enum class Kind {
    Text,     // a line of text
    Code,     // cod_cli: digits only
    Number,   // Brazilian decimal ("1.234,56"), right-aligned
    Display,  // a number shown, never typed
    Date,     // "dd/mm/yyyy" through the date mask
    Interest, // jur_cli shown as the interest table's name
    Supplier, // for_cli shown as the supplier's name
    Country,  // the country list of TbGiaPai
    Price,    // the price column list
    Flag,     // a check box, "S"/"N"
    Memo,     // several lines
};

enum class Mask { None, Cnpj, Cpf, Cep, Date };
enum class Letters { AsTyped, Upper, Lower };

// The check run when the box is left with Enter or Tab.
enum class Check { None, Code, InternalCode, Name, Cnpj, Cpf, StateRegistration, Interest, Supplier, Date };

struct Box
{
    const char *name;
    const char *field; // null: a control without a field of its own
    Kind kind;
    int length;        // the most characters typed; 0: the mask's or none
    Letters letters;
    Mask mask;
    Check check;
    Page page;
    int row, col, span; // grid place: row, column pair, column pairs spanned
    const char *label;
    const char *labelName = nullptr; // the caption's object name, when others read or change it
};

// In the order the cursor moves through them.
const Box *begin();
const Box *end();
const Box *find(const char *name);

// Every box, for range loops.
struct All
{
    const Box *begin() const { return ClientBoxes::begin(); }
    const Box *end() const { return ClientBoxes::end(); }
};
inline All all() { return {}; }

// The input mask of a masked box (MaskedText's notation); empty for none.
QString maskOf(const Box &box);

} // namespace ClientBoxes
