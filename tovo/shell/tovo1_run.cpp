#include "tovo/shell/tovo1.h"

// The transfer run that "Začni" starts lives here.
void TForm1::Button1Click() {}
