// A protocol function that sends and waits itself: the surface check must
// refuse it.
#include "engine/engine_core.h"
#include "engine/protocol/key_protocol.h"

#include <QTimer>

void eraseNow(EngineCore& f)
{
    f.SendStr("ERASE\r");
    QTimer::singleShot(50, [] {});
}
