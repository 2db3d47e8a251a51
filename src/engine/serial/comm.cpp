/*
 * Wraps a SerialBackend: forwards its receive and removal callbacks to OnRxChar and OnGone, and
 * keeps the port name and rate index for the next open. Reads and writes return -1 on a closed
 * port and 0 for a null or empty request.
 */
#include "engine/serial/comm.h"

#include "engine/values/rates.h"

TComm::TComm(std::unique_ptr<SerialBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), rateIndex_(kDefaultRateIndex)
{
    backend_->rxChar = [this](std::uint32_t waiting) {
        if (waiting > 0 && OnRxChar)
            OnRxChar(waiting);
    };
    backend_->gone = [this](const QString& reason) {
        if (OnGone)
            OnGone(reason);
    };
}

TComm::~TComm()
{
    // The callbacks capture this, so clearing them first stops anything the backend raises from
    // here on from reaching a TComm being destroyed.
    backend_->rxChar = nullptr;
    backend_->gone = nullptr;
    backend_->close();
}

bool TComm::Connected() const { return backend_->isOpen(); }

void TComm::SetDeviceName(const QString& name) { deviceName_ = name; }

void TComm::Open()
{
    if (backend_->isOpen())
        return;
    backend_->open(deviceName_, kRates[std::size_t(rateIndex_)].baud);
}

void TComm::Close() { backend_->close(); }

std::int32_t TComm::Write(const void* data, std::int32_t len)
{
    if (!backend_->isOpen())
        return -1;
    if (!data || len <= 0)
        return 0;
    return std::int32_t(backend_->write(static_cast<const char*>(data), len));
}

std::int32_t TComm::Read(void* data, std::int32_t len)
{
    if (!backend_->isOpen())
        return -1;
    if (!data || len <= 0)
        return 0;
    return std::int32_t(backend_->read(static_cast<char*>(data), len));
}

void TComm::PurgeIn()
{
    if (backend_->isOpen())
        backend_->purgeInput();
}

void TComm::SetBaudRate(int rateIndex)
{
    // An index outside the rate list is ignored; an accepted one is kept for the next Open even
    // while closed.
    if (rateIndex < 0 || rateIndex >= int(kRates.size()))
        return;
    rateIndex_ = rateIndex;
    if (backend_->isOpen())
        backend_->setBaud(kRates[std::size_t(rateIndex)].baud);
}
