#pragma once
// The way into the port watcher that only tests take: putting the link's
// flags in a state without the probe and the answers that bring it there.
// Each write is published as the watcher's own are (one changed() per change).

#include "engine/link/port_watcher.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>

struct PortWatcherTestAccess {
    static void setLinkUp(PortWatcher& watcher, bool on) { set(watcher, watcher.Link_up, on); }
    static void setDeviceReady(PortWatcher& watcher, bool on) { set(watcher, watcher.Device_ready, on); }
    static void setDirectMode(PortWatcher& watcher, bool on) { set(watcher, watcher.Direct_mode, on); }
    static void setProbePending(PortWatcher& watcher, bool on) { set(watcher, watcher.Probe_pending, on); }

private:
    static void set(PortWatcher& watcher, std::uint8_t& flag, bool on)
    {
        flag = on ? 1 : 0;
        watcher.publish();
    }
};

// QCOMPARE prints a link state by its fields.
inline char* toString(const LinkState& s)
{
    const char* server = s.server == LinkState::Server::Running    ? "Running"
                         : s.server == LinkState::Server::Starting ? "Starting"
                                                                   : "None";
    return qstrdup(QStringLiteral("{open %1, answering %2, viaModem %3, keyReady %4, server %5}")
                       .arg(int(s.portOpen)).arg(int(s.answering)).arg(int(s.viaModem)).arg(int(s.keyReady))
                       .arg(QLatin1String(server))
                       .toLatin1()
                       .constData());
}
