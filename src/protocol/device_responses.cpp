// PLACEHOLDER: the device's replies.
#include "app/main_window.h"

void TForm1::Check_number_list(const Chunk&) {}
void TForm1::Check_reply_word(const Chunk&, int) {}
void TForm1::Check_config_reply(const Chunk&) {}
