// The port watcher: polling, the probe, the reopening of a vanished port,
// the firmware page's hold on the polling, and the link's flags.

#include "engine/link/port_watcher.h"

#include "engine/link/key_script.h"
#include "engine/link/modem_script.h"
#include "engine/values/texts.h"

#include <QTimer>

PortWatcher::PortWatcher(Host& host, int tickMs, QObject* parent) : QObject(parent), host_(host)
{
    Timer_sys = new QTimer(this);
    Timer_sys->setObjectName(QStringLiteral("Timer_sys"));
    Timer_sys->setInterval(tickMs);
    // Each tick runs through the host's guard, so an exception thrown in a tick goes to the host's
    // error display.
    connect(Timer_sys, &QTimer::timeout, this, [this] { host_.guard([this] { Timer_sysTimer(); }); });
    // The value at construction counts as already published, so the first publish() emits only on
    // a real change; the host must answer serverState() by now.
    published_ = state();
}

LinkState PortWatcher::state() const
{
    LinkState state;
    state.portOpen = Port_opened != 0;
    state.answering = Link_up != 0;
    // A modem link needs both an answer and the modem's form; before anything answers, Direct_mode
    // stays 1.
    state.viaModem = Link_up && !Direct_mode;
    state.keyReady = Device_ready != 0;
    state.server = host_.serverState();
    return state;
}

void PortWatcher::publish()
{
    const LinkState now = state();
    if (now == published_)
        return;
    published_ = now;
    emit changed(now);
}

bool PortWatcher::polling() const { return Timer_sys->isActive(); }
void PortWatcher::startPolling() { Timer_sys->start(); }
void PortWatcher::stopPolling() { Timer_sys->stop(); }

void PortWatcher::opened(const QString& panelText)
{
    portVanished_ = false;
    Port_opened = 1;
    // Until a probe answer clears this, incoming data is only looked at for that answer.
    Probe_pending = 1;
    publish();
    host_.status(1, host_.portName());
    host_.status(2, panelText);
}

void PortWatcher::Timer_sysTimer()
{
    const QString name = host_.portName();
    if (host_.firmwarePage()) {
        // On the firmware page the bootloader must hear nothing but its own
        // protocol: no probe goes out. The tick only brings back a port that
        // was unplugged, and stops once it is open again.
        if (!Port_opened && host_.openPort(name))
            opened(texts::kWaitingForBootloader);
        // This stops the timer even when the port was already open on entry.
        if (Port_opened)
            Timer_sys->stop();
        return;
    }
    if (!Port_opened) {
        // Nothing can answer on a closed port.
        Link_up = 0;
        publish();
        if (host_.openPort(name)) {
            opened(texts::kPortOpened.arg(name));
        } else if (portVanished_) {
            host_.status(1, QStringLiteral("NC"));  // unplugged: keep looking for it
        } else {
            Timer_sys->stop();
            host_.status(1, QStringLiteral("NC"));
            host_.status(2, texts::kPortBusy.arg(name));
        }
        return;
    }
    // Once something answers, probing ends and the link controls are enabled.
    if (Link_up) {
        Timer_sys->stop();
        host_.linkControlsEnabled();
        return;
    }
    // Both probes go out on every tick; the reply that comes back calls modemAnswered() or
    // keyIdentified().
    host_.send(modem_script::kAttention);
    host_.send(key_script::kIdentify);
    host_.status(2, texts::kSearching);
}

void PortWatcher::portChosen()
{
    // The port is only marked closed here, so the next tick opens the newly chosen name.
    Port_opened = 0;
    portVanished_ = false;
    publish();
    Timer_sys->start();
}

void PortWatcher::portGone()
{
    Port_opened = 0;
    Link_up = 0;
    Device_ready = 0;
    publish();
    host_.status(1, QStringLiteral("NC"));
    host_.status(2, texts::kPortDisconnected.arg(host_.portName()));
}

void PortWatcher::lookForVanishedPort() { portVanished_ = true; }

void PortWatcher::keyIdentified()
{
    Link_up = 1;
    Direct_mode = 1;
    Probe_pending = 0;
    // The key on the cable takes commands at once; after a modem answer, Device_ready waits for
    // keyJoined().
    Device_ready = 1;
    portVanished_ = false;
    publish();
    host_.status(2, texts::kLinkedDevice);
}

void PortWatcher::modemAnswered()
{
    Probe_pending = 0;
    Link_up = 1;
    Direct_mode = 0;
    portVanished_ = false;
    publish();
    host_.status(2, texts::kLinkedModem);
}

void PortWatcher::keyJoined()
{
    Device_ready = 1;
    publish();
}

void PortWatcher::keyLeft()
{
    Device_ready = 0;
    publish();
}

void PortWatcher::transferEnded()
{
    // Port_opened stays set, so the restarted polling probes the open port again.
    Link_up = 0;
    publish();
    Timer_sys->start();
}

void PortWatcher::firmwarePageShown()
{
    // With a vanished port the timer keeps running, and the tick's firmware branch only reopens
    // it.
    if (!portVanished_)  // else it keeps looking for the port, without probing
        Timer_sys->stop();
    host_.status(2, texts::kWaitingForBootloader);
}

void PortWatcher::firmwarePageLeft()
{
    // This restores the panel text that firmwarePageShown() replaced.
    if (!Link_up)
        Timer_sys->start();
    else if (Direct_mode)
        host_.status(2, texts::kLinkedDevice);
    else
        host_.status(2, texts::kLinkedModem);
}
