#pragma once
// The state of the link as one value: what is open, what answers, and
// whether the key takes commands. The parts that own these facts publish
// them together, so a job or a screen never reads half of a change.

#include <QMetaType>

struct LinkState {
    enum class Server { None, Starting, Running };

    bool portOpen = false;   // the chosen port is open
    bool answering = false;  // the key on the cable or a modem answered the probe
    bool viaModem = false;   // what answered is a modem; else the key on the cable
    bool keyReady = false;   // the key takes commands: on the cable, or joined the modem's server
    Server server = Server::None;  // the modem's server

    friend bool operator==(const LinkState&, const LinkState&) = default;
};

Q_DECLARE_METATYPE(LinkState)
