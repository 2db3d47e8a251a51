// A job that reaches past its session: it includes the engine's inside and
// the modem's script, reads the modem's step from the shared state and
// writes a command of the modem itself. The jobs' check must refuse it.

#include "engine/engine_core.h"
#include "engine/link/modem_script.h"
#include "engine/key_session.h"

void closeTheKeysConnection(EngineCore& core)
{
    if (core.Modem_step >= 99)
        return;
    core.SendStr("AT+CIPCLOSE\r");
}
