#include "tovo/shell/tovo1.h"

// The settings command of the chosen data set lives here.
void TForm1::Button2Click() {}
