// PLACEHOLDER: the modem server sequence and the operator table.
#include "app/main_window.h"

void TForm1::Set_modem_operator(std::uint8_t) {}
void TForm1::Set_device_operator(std::uint8_t) {}
void TForm1::Modem_provChange() {}
void TForm1::Dev_provChange() {}
void TForm1::Check_modem_ip(const Chunk&) {}
void TForm1::Check_server_error(const Chunk&) {}
void TForm1::Check_server_up(const Chunk&) {}
void TForm1::Modem_step_run(const Chunk&) {}
