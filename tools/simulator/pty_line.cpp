/*
 * Drives the master side of a pseudo-terminal. open() creates the pair in raw mode at 115200 baud
 * and makes the master nonblocking; link() points a symlink at the slave path. readAvailable() and
 * write() move bytes through the master. unplug() closes both ends, and replug() opens a new pair
 * and relinks it using the kept link path.
 */
#include "pty_line.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

PtyLine::~PtyLine() { unplug(); }

void PtyLine::unplug()
{
    // The symlink is removed only while it still resolves to this terminal's slave, so a link
    // repointed elsewhere in the meantime stays.
    if (!link_.isEmpty() && QFileInfo(link_).isSymLink()
        && QFileInfo(link_).symLinkTarget() == QFileInfo(path_).canonicalFilePath())
        QFile::remove(link_);
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = -1;
    slave_ = -1;
}

bool PtyLine::replug(QString* error)
{
    unplug();
    if (!open(error))
        return false;
    // With no link made before, the new terminal is enough; otherwise the same link path is
    // pointed at the new slave, whose path may differ from the old one.
    return link_.isEmpty() || link(link_, error);
}

bool PtyLine::open(QString* error)
{
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        *error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    path_ = QString::fromLocal8Bit(name);
    return true;
}

bool PtyLine::link(const QString& linkPath, QString* error)
{
    const QFileInfo old(linkPath);
    if (old.isSymLink()) {
        QFile::remove(linkPath);
    } else if (old.exists()) {
        *error = QStringLiteral("%1 exists and is no symlink").arg(linkPath);
        return false;
    }
    if (::symlink(path_.toLocal8Bit().constData(), linkPath.toLocal8Bit().constData()) != 0) {
        *error = QStringLiteral("cannot create %1: %2").arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    link_ = linkPath;
    return true;
}

QByteArray PtyLine::readAvailable()
{
    QByteArray out;
    if (master_ < 0)
        return out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A drained master gives 0 or EAGAIN; any other error also ends the loop, returning what
        // was read so far.
        return out;  // EAGAIN: nothing more waiting
    }
}

bool PtyLine::write(const QByteArray& bytes)
{
    if (master_ < 0)
        return false;
    qsizetype done = 0;
    int stalls = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full queue with nothing of the burst written: nobody reads the
        // line, so give up at once. Once a burst has begun, wait a little
        // for room so that it goes out whole.
        if (n < 0 && errno == EAGAIN && done > 0 && ++stalls < 50) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        // Any other error, or 50 stalls of up to 10 ms each (about half a second), ends the write,
        // possibly with part of the burst already sent.
        return false;
    }
    return true;
}

} // namespace sim
