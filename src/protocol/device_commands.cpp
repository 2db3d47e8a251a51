// PLACEHOLDER: the device command set.
#include "app/main_window.h"

void TForm1::N6Click() {}
void TForm1::N7Click() {}
void TForm1::Send_conf() {}
void TForm1::Send_APNClick() {}
void TForm1::ChPassClick() {}
void TForm1::AddClick() {}
void TForm1::DelClick() {}
void TForm1::Erase_numbersClick() {}
void TForm1::Read_numbersClick() {}
