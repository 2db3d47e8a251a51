// The serial channel: what the receive framing is given of the engine, port
// enumeration, opening by name, the two send operations, the baud rate and
// the debug command.

#include "engine/engine_core.h"
#include "engine/serial/port_names.h"
#include "engine/serial/text_codec.h"
#include "engine/values/texts.h"

#include <cstdio>
#include <cstring>

QStringList EngineCore::Find_Ports(QStringList offered)
{
    if (listPorts_)
        return listPorts_();
    if (Comm_port->Connected())
        offered << Comm_port->DeviceName();  // held by us: it would not open again
    return enumeratePorts(offered);
}

namespace {
class FramingHost : public ReceiveFraming::Host {
public:
    explicit FramingHost(EngineCore& core) : core_(core) {}

    std::int32_t read(std::uint8_t* into, std::int32_t wanted) override { return core_.Comm_port->Read(into, wanted); }
    void purge() override { core_.Comm_port->PurgeIn(); }
    bool pausing() override
    {
        if (!core_.Tx->pausing())
            return false;
        core_.Tx->checkClock();  // the pause's own timer may be late
        return core_.Tx->pausing();
    }
    void analyse(const Chunk& chunk) override { core_.Analyse_chunk(chunk); }
    void guard(const std::function<void()>& action) override { core_.Guard(action); }

private:
    EngineCore& core_;
};
} // namespace

void EngineCore::wireReceiveFraming()
{
    framingHost_ = std::make_unique<FramingHost>(*this);
    Framing = new ReceiveFraming(*framingHost_, kReceiveTickMs, this);
    Framing->setObjectName(QStringLiteral("Framing"));
}

bool EngineCore::Open_port(const QString& name)
{
    // Opening an open port is an error of the component: close it first.
    if (Comm_port->Connected())
        Comm_port->Close();
    // What was queued for the port before goes nowhere: not to this one.
    Tx->dropAll();
    Comm_port->SetDeviceName(name);
    Comm_port->Open();
    if (Comm_port->Connected())
        return true;
    // The status panel says the port is busy; when the real reason is a missing
    // right to the device, the log says so once with the remedy.
    if (Comm_port->LastOpenFailure() == OpenFailure::NoPermission)
        logLine(texts::kPortDialoutHint
                    .arg(name));
    return false;
}

std::int32_t EngineCore::Send(const void* data, std::int32_t length)
{
    // Behind a pause, or while the key has yet to say that its list has
    // ended (see When_line_free), the write waits its turn.
    return Tx->write(data, length);
}

void EngineCore::Pause(int ms) { Tx->pause(ms); }

std::int32_t EngineCore::SendStr(const char* text)
{
    const std::size_t length = std::strlen(text);
    const std::int32_t result = Send(text, std::int32_t(length));
    if (Debug_mode) {
        // The echo is one log line: the line end that closes a command would
        // otherwise show as an empty line after it.
        std::size_t shown = length;
        while (shown > 0 && (text[shown - 1] == '\r' || text[shown - 1] == '\n'))
            --shown;
        logLine(fromWire(text, qsizetype(shown)));
    }
    return result;
}

void EngineCore::Set_rate(int index)
{
    Baud_index = std::uint8_t(index);
    Comm_port->SetBaudRate(index);
}

void EngineCore::Send_command_text(const QString& text)
{
    // Tx_text holds 100 bytes: the command, "\r" and the terminating zero.
    const QByteArray command = toWire(text);
    if (command.size() > int(sizeof(Tx_text)) - 2) {
        logLine(texts::kCommandTooLong.arg(sizeof(Tx_text) - 2));
        return;
    }
    std::snprintf(Tx_text, sizeof(Tx_text), "%s\r", command.constData());
    SendStr(Tx_text);
}
