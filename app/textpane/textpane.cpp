#include "app/unit1.h"

void TForm1::Button2Click() {}
void TForm1::Button3Click() {}
void TForm1::Memo1DblClick() {}

void TForm1::ScrollBar2Change() {
    QFont font = ui.Memo1->font();
    font.setPointSize(ui.ScrollBar2->value());
    ui.Memo1->setFont(font);
}
