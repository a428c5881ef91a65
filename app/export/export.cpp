#include "app/unit1.h"

void TForm1::Button4Click() {}
void TForm1::Button5Click() {}
