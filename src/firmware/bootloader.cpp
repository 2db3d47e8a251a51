// PLACEHOLDER: the bootloader transfer.
#include "app/main_window.h"

void TForm1::Open_FWClick() {}
void TForm1::ProgramClick() {}
void TForm1::Program_data(bool) {}
void TForm1::Check_boot_prompt(const Chunk&) {}
void TForm1::Check_boot_id(const Chunk&) {}
void TForm1::Check_boot_ack(const Chunk&) {}
void TForm1::Check_boot_nak(const Chunk&) {}
