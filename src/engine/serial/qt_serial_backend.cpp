#include "engine/serial/qt_serial_backend.h"
#include "engine/timeouts.h"

#include "engine/serial/port_names.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <stdexcept>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// kWriteTimeoutMs: one write gives up when the line is stalled (a modem
// holding the port with flow control, an adapter gone half-way).
constexpr qint64 kQueueSize = 1024;

[[noreturn]] void settingsRefused(const char* what, const QSerialPort& port)
{
    throw std::runtime_error(QStringLiteral("%1 (Error: %2)")
                                 .arg(QString::fromLatin1(what))
                                 .arg(int(port.error()))
                                 .toStdString());
}
#ifdef Q_OS_UNIX
// Whether the device at path is a terminal (a serial port or a
// pseudo-terminal) rather than another device such as /dev/null.
bool isTerminal(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;  // cannot tell: not said to be something else
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}
#endif
} // namespace

QtSerialBackend::QtSerialBackend()
{
    port_.setParent(this);  // the port's own notifiers are reachable as children
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        if (rxChar && port_.bytesAvailable() > 0)
            rxChar(std::uint32_t(port_.bytesAvailable()));
    });
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialBackend::onError);
}

QtSerialBackend::~QtSerialBackend() { port_.close(); }

bool QtSerialBackend::open(const QString& name, std::int32_t baud)
{
    if (port_.isOpen())
        return true;
    const QString systemName = systemPortName(name);
    port_.setPortName(systemName);
    openFailure_ = OpenFailure::None;
#ifdef Q_OS_UNIX
    // A serial port is a character device: a regular file, a folder or a
    // FIFO at the path is never opened as one (a FIFO would hold the program).
    const QString node = systemName.startsWith(QLatin1Char('/')) ? systemName : QStringLiteral("/dev/") + systemName;
    const QByteArray nodeName = QFile::encodeName(node);
    struct stat st {};
    if (::stat(nodeName.constData(), &st) != 0) {
        openFailure_ = errno == EACCES ? OpenFailure::NoPermission : OpenFailure::NotFound;
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        openFailure_ = OpenFailure::NotSerial;
        return false;
    }
#endif
    // QSerialPort opens exclusively (a lock file and TIOCEXCL on Linux).
    if (!port_.open(QIODevice::ReadWrite)) {
        switch (port_.error()) {
        case QSerialPort::DeviceNotFoundError: openFailure_ = OpenFailure::NotFound; break;
        case QSerialPort::PermissionError:
            // Qt reports a port held by another program as a permission
            // error too; only an unreadable device node is a missing right.
#ifdef Q_OS_UNIX
            openFailure_ = QFileInfo(node).isWritable() ? OpenFailure::Busy : OpenFailure::NoPermission;
#else
            openFailure_ = OpenFailure::Busy;  // Windows: "access denied" is a port another program holds
#endif
            break;
#ifdef Q_OS_UNIX
        default: openFailure_ = isTerminal(nodeName) ? OpenFailure::Other : OpenFailure::NotSerial; break;
#else
        default: openFailure_ = OpenFailure::Other; break;
#endif
        }
        port_.clearError();
        return false;
    }
    if (!port_.setBaudRate(baud) || !port_.setDataBits(QSerialPort::Data8) ||
        !port_.setParity(QSerialPort::NoParity) || !port_.setStopBits(QSerialPort::OneStop)) {
        port_.close();
        settingsRefused("Error updating DataControlBlock", port_);
    }
    // Qt keeps its own read buffer: cap it at the size of the input queue.
    port_.setReadBufferSize(kQueueSize);
    port_.clear(QSerialPort::AllDirections);
    return true;
}

void QtSerialBackend::close()
{
    if (port_.isOpen())
        port_.close();
}

std::int64_t QtSerialBackend::write(const char* data, std::int64_t len)
{
    if (!port_.isOpen())
        return -1;
    const qint64 queued = port_.write(data, len);
    if (queued < 0)
        return -1;
    // QSerialPort::write only queues; the bytes leave from the event loop.
    // Flush here so that a pause after a write really separates two writes.
    while (port_.isOpen() && port_.bytesToWrite() > 0)
        if (!port_.waitForBytesWritten(kWriteTimeoutMs))
            break;
    return port_.isOpen() ? queued - port_.bytesToWrite() : -1;
}

std::int64_t QtSerialBackend::read(char* data, std::int64_t maxLen)
{
    if (!port_.isOpen())
        return -1;
    if (port_.bytesAvailable() == 0)
        port_.waitForReadyRead(10);  // pick up what the driver holds, without hanging
    return port_.isOpen() ? port_.read(data, maxLen) : -1;
}

void QtSerialBackend::purgeInput()
{
    if (!port_.isOpen())
        return;
    port_.clear(QSerialPort::Input);  // the driver's queue
    port_.readAll();                  // and what Qt had already read
}

void QtSerialBackend::setBaud(std::int32_t baud)
{
    if (port_.isOpen() && !port_.setBaudRate(baud))
        settingsRefused("Error updating DataControlBlock", port_);
}

void QtSerialBackend::onError(QSerialPort::SerialPortError error)
{
    // A removed adapter reports a resource error; a pseudo-terminal whose far
    // end closed reports read errors, again and again while it stays open.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !port_.isOpen() ||
        closing_)
        return;
    // Close outside the signal emission and tell the owner.
    closing_ = true;
    QTimer::singleShot(0, this, [this] {
        closing_ = false;
        if (!port_.isOpen())
            return;
        if (!reallyGone()) {
            // A read woken with nothing to read (the bytes were taken by a
            // synchronous wait just before) fails with "try again", which the
            // serial port reports as a lost device and stops reading. The
            // line is fine: reading goes on.
            port_.clearError();
            port_.setReadBufferSize(kQueueSize);  // turns reading back on
            return;
        }
        port_.close();
        if (gone)
            gone(QStringLiteral("the port was removed"));
    });
}

bool QtSerialBackend::reallyGone()
{
#ifdef Q_OS_UNIX
    // A device that went away (an adapter pulled out, a closed far end of a
    // pseudo-terminal) reports a hang-up or an error when polled.
    pollfd p{int(port_.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return errno != EINTR;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}
