// PLACEHOLDER: link polling and connection control.
#include "app/main_window.h"

void TForm1::Timer_sysTimer() {}
void TForm1::Port_BoxChange() {}
void TForm1::ConnectClick() {}
void TForm1::DisconnectClick() {}
void TForm1::Send_goodbye() {}
void TForm1::Comm_portGone(const QString&) {}
void TForm1::Check_identification(const Chunk&) {}
void TForm1::Check_modem_answer(const Chunk&) {}
void TForm1::Check_connection_closed(const Chunk&) {}
void TForm1::Check_remote_connected(const Chunk&) {}
