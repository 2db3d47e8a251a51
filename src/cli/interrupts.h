#pragma once
// Ctrl-C (SIGINT), termination requests (SIGTERM) and a closed terminal or a
// dropped remote login (SIGHUP) for the event loop: the signal handler only
// writes a byte to a socket pair, and a notifier on its other end reports
// each request in the loop. The first lets the tool stop its job after the
// command under way and tear the modem's server down; the second stops the
// job at once (it still says how far it got). Should the loop not get to it,
// a third request ends the program from the handler itself, with status 130.
// A closed pipe on the output (SIGPIPE) ends nothing: the failed write says it.
// On Windows the console's Ctrl-C, Ctrl-Break and close events are the requests.

#include <QObject>

class QSocketNotifier;

namespace cli {

class Interrupts : public QObject {
    Q_OBJECT
public:
    explicit Interrupts(QObject* parent = nullptr);
    ~Interrupts() override;

signals:
    // Once for every request, in the order they came.
    void requested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace cli
