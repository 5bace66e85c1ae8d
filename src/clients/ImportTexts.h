#pragma once

#include "clients/ClientImport.h"

#include <QString>

// What an import tells the person, the same from the window and the command
// line.
namespace ImportTexts {

// Why the file was not imported (file: as the person named it); empty when
// it was read.
QString failure(const ClientImport::Report &report, const QString &file);
// "N clientes importados, M recusados", or for a check "N clientes seriam
// importados, M recusados. Nada foi gravado."
QString summary(const ClientImport::Report &report, bool checkOnly);

} // namespace ImportTexts
