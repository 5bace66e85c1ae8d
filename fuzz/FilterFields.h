#pragma once

#include "storage/TableDef.h"

// The table the filter target parses against: one field of every kind, named
// as the client register names them. The corpus replay test builds the same
// table, so every kept input means the same thing to both.
inline QList<FieldDef> filterFuzzFields()
{
    return {{"cod_cli", FieldKind::Integer},   {"nom_cli", FieldKind::Text, 60}, {"cid_cli", FieldKind::Text, 30},
            {"est_cli", FieldKind::Text, 1},   {"ani_cli", FieldKind::Date},     {"lim_cli", FieldKind::Currency},
            {"val_cli", FieldKind::Number},    {"seq_cli", FieldKind::AutoInc},  {"hor_cli", FieldKind::Time},
            {"alt_cli", FieldKind::Timestamp}, {"obs_cli", FieldKind::Memo},     {"ati_cli", FieldKind::Logical},
            {"fot_cli", FieldKind::Blob}};
}
