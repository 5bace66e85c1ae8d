#pragma once

class QMdiArea;
class TForCli;

// The main window's "&Clientes": the module right and the backup marker
// first, then the open register brought to the front or a new one shown in
// normal size. Null when nothing was opened.
TForCli *openClientRegister(QMdiArea *area);
