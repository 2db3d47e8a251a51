#pragma once
// PortWatcher: keeps the chosen port open and finds out what is on it. Its
// polling timer opens the port and probes it ("AT\r" for a modem, "CONFO"
// for the key on the cable) once a second until something answers; a port
// that vanished is looked for again under the same name; on the firmware
// page no probe goes out. It owns the link's flags and publishes them, with
// the modem server's state, as one LinkState value: changed() goes out once
// for every change of that value, never for a write that leaves it as it
// was. Whoever learns something about the link tells the watcher what
// happened (a probe answered, the key joined or left, the port gone); nobody
// else writes a flag.

#include "engine/engine_report.h"
#include "engine/link/link_state.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QTimer;

class PortWatcher : public QObject {
    Q_OBJECT
public:
    // What the watcher needs from the engine around it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual QString portName() const = 0;
        // Opens the port by that name; false when it does not open.
        virtual bool openPort(const QString& name) = 0;
        // The probe's texts go out as they are, in order with every other write.
        virtual void send(const char* text) = 0;
        virtual void status(int panel, const QString& text) = 0;
        // Connect and Disconnect may be pressed: something answers.
        virtual void linkControlsEnabled() = 0;
        // The firmware page is shown: the line belongs to the bootloader.
        virtual bool firmwarePage() const = 0;
        virtual LinkState::Server serverState() const = 0;
        // Runs the polling tick under the standard error display.
        virtual void guard(const std::function<void()>& handler) = 0;
    };

    PortWatcher(Host& host, int tickMs, QObject* parent = nullptr);

    // The link as one value; changed() says when it is no longer what it was.
    LinkState state() const;
    // What answered is the key on the cable (also before anything answered,
    // and after the line was lost): commands take the cable's form.
    bool directMode() const { return Direct_mode != 0; }
    // No answer to the probe came since the port was opened: what arrives
    // is only looked at for that answer.
    bool probePending() const { return Probe_pending != 0; }

    // ---------------------------------------------------------------- polling
    // The polling timer's tick: opens the port, reopens a vanished one, sends
    // the probe, and stops once something answers.
    void Timer_sysTimer();
    bool polling() const;
    void startPolling();
    void stopPolling();

    // ---------------------------------------------------------------- what happened
    // The user chose or typed a port: it is opened anew by the polling.
    void portChosen();
    // The open port vanished: nothing is open, nothing answers; the panels say so.
    void portGone();
    // From now on polling keeps looking for the vanished port instead of
    // stopping when it does not open.
    void lookForVanishedPort();
    // The key on the cable gave its identification: it takes commands.
    void keyIdentified();
    // A modem answered the probe.
    void modemAnswered();
    // The key joined the modem's server, or left it (also: a tear-down began,
    // the key was told goodbye).
    void keyJoined();
    void keyLeft();
    // The bootloader got its end marker: the key restarts, and the link is
    // looked for again.
    void transferEnded();
    // The firmware page is shown: no probe goes out, and polling only brings
    // back a vanished port. Left: polling goes on where nothing answers.
    void firmwarePageShown();
    void firmwarePageLeft();
    // The modem server's state changed (it is part of the value).
    void serverChanged() { publish(); }

signals:
    void changed(const LinkState& state);

private:
    friend struct PortWatcherTestAccess;  // tests put the link in a state
    void opened(const QString& panelText);
    void publish();

    Host& host_;
    QTimer* Timer_sys = nullptr;
    // 0 = clear, 1 = set
    std::uint8_t Port_opened = 0;
    std::uint8_t Link_up = 0;
    std::uint8_t Device_ready = 0;
    std::uint8_t Direct_mode = 1;
    std::uint8_t Probe_pending = 1;
    // The open port vanished: polling retries it instead of stopping.
    bool portVanished_ = false;
    LinkState published_;
};
