#include "app/unit1.h"

void TForm1::WriteResumeFile() {}
void TForm1::ReadResumeFile() {}
void TForm1::RestoreWorkspace() {}
