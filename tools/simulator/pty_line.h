#pragma once
// The simulator's end of the serial line: the master side of a
// pseudo-terminal in raw mode. The configurator opens the slave side by its
// path. The simulator keeps the slave open too, so that the configurator
// may close and reopen it without the master seeing a hang-up.

#include <QByteArray>
#include <QString>

namespace sim {

class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Opens the pseudo-terminal; false with a reason in *error.
    bool open(QString* error);
    // Also makes `linkPath` a symlink to the slave (replacing an old
    // symlink there, never a file); it is removed again on destruction.
    bool link(const QString& linkPath, QString* error);

    // A pulled cable: the pseudo-terminal is closed (the configurator's side
    // sees it vanish) and the symlink removed. replug() opens a new one and
    // points the symlink at it again.
    void unplug();
    bool replug(QString* error);
    bool plugged() const { return master_ >= 0; }

    QString path() const { return path_; }
    int fd() const { return master_; }

    // Everything waiting, without blocking.
    QByteArray readAvailable();
    // Writes all bytes in one go when the line takes them; false when the
    // configurator's side does not read and the queue is full.
    bool write(const QByteArray& bytes);

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    QString link_;
};

} // namespace sim
