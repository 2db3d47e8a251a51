// The modem server's place in the engine: what it is given (the writes, the
// pause before the SMS text, the log, the key's readiness, the operator's
// APN); also the operator selectors that supply the APN texts.

#include "engine/engine_core.h"
#include "engine/link/operators.h"

namespace {
class ModemHost : public ModemServer::Host {
public:
    explicit ModemHost(EngineCore& core) : core_(core) {}

    // A command goes out as SendStr sends it: up to its first zero byte,
    // with the debug echo.
    void send(const QByteArray& bytes) override { core_.SendStr(bytes.constData()); }
    void pause(int ms) override { core_.Pause(ms); }
    void log(const QString& line) override { core_.report().logLine(line); }
    void keyLeft() override { core_.Watcher->keyLeft(); }
    void serverChanged() override { core_.Watcher->serverChanged(); }
    QString apnAuth() const override { return core_.Modem_apn_auth; }
    QString apn() const override { return core_.Modem_apn; }

private:
    EngineCore& core_;
};
} // namespace

void EngineCore::wireModemServer()
{
    modemHost_ = std::make_unique<ModemHost>(*this);
    modem_ = std::make_unique<ModemServer>(*modemHost_, *Events, *Deadlines);
}

void EngineCore::Set_modem_operator(std::uint8_t index)
{
    if (const auto row = operatorApn(index)) {
        Modem_apn_auth = row->modemApnAuth;
        Modem_apn = row->modemApn;
    }
}

void EngineCore::Set_device_operator(std::uint8_t index)
{
    if (const auto row = operatorApn(index))
        Device_apn = row->deviceApn;
}
