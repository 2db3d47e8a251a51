#pragma once
// Ctrl-C (SIGINT) and termination requests (SIGTERM) for the event loop: the
// signal handler only writes a byte to a socket pair, and a notifier on its
// other end reports the first request in the loop, where the tool can stop
// its job and tear the modem's server down. A second request ends the
// program at once, from the handler itself, with status 130.

#include <QObject>

class QSocketNotifier;

namespace cli {

class Interrupts : public QObject {
    Q_OBJECT
public:
    explicit Interrupts(QObject* parent = nullptr);
    ~Interrupts() override;

signals:
    void requested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace cli
