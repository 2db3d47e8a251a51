// A window source that reaches past the engine's facade: it includes the
// engine's inside, waits on a reply word with a deadline of its own, writes
// a command of the key and one of the modem itself, tells the port watcher
// that the key left, steps the receive framing and sends a firmware packet
// past the bootloader transfer's job. The window check must refuse it.

#include "engine/engine_core.h"
#include "engine/ops/read_ops.h"

void readTheList(EngineCore& core)
{
    core.Arm_deadline(EngineCore::Deadline::Op_reply, 5000, [] {});
    if (core.Device_ready && KeyReply::ListDone == KeyReply::ListDone)
        core.SendStr("READ 9973\r");
    core.SendStr("AT+CSQ\r");
    core.Watcher->keyLeft();
    core.Framing->TimerTimer();
    core.Boot().Program_data(false);
}
