// Link polling and connection control: the polling timer opens the chosen
// port and probes it until the key on the cable or a GSM modem answers;
// Connect and Disconnect; the connection checks of the analysis pass; the
// goodbye commands on close; the firmware page's hold on the polling.

#include "engine/engine_core.h"
#include "engine/link/modem_script.h"
#include "engine/values/phone_number.h"
#include "engine/values/texts.h"

#include <QTimer>

LinkState EngineCore::Link_state() const
{
    LinkState state;
    state.portOpen = Port_opened != 0;
    state.answering = Link_up != 0;
    state.viaModem = Link_up && !Direct_mode;
    state.keyReady = Device_ready != 0;
    state.server = modem_->serverState();
    return state;
}

void EngineCore::Timer_sysTimer()
{
    if (FW_mode) {
        // On the firmware page the bootloader must hear nothing but its own
        // protocol: no probe goes out. The tick only brings back a port that
        // was unplugged, and stops once it is open again.
        if (!Port_opened && Open_port(Port_name)) {
            portVanished_ = false;
            Port_opened = 1;
            Probe_pending = 1;
            report_.status(1, Port_name);
            report_.status(2, texts::kWaitingForBootloader);
        }
        if (Port_opened)
            Timer_sys->stop();
        return;
    }
    if (!Port_opened) {
        Link_up = 0;
        if (Open_port(Port_name)) {
            portVanished_ = false;
            Port_opened = 1;
            Probe_pending = 1;
            report_.status(1, Port_name);
            report_.status(2, texts::kPortOpened.arg(Port_name));
        } else if (portVanished_) {
            report_.status(1, QStringLiteral("NC"));  // unplugged: keep looking for it
        } else {
            Timer_sys->stop();
            report_.status(1, QStringLiteral("NC"));
            report_.status(2, texts::kPortBusy.arg(Port_name));
        }
        return;
    }
    if (Link_up) {
        Timer_sys->stop();
        report_.controlEnabled(EngineReport::Control::Connect, true);
        report_.controlEnabled(EngineReport::Control::Disconnect, true);
        return;
    }
    SendStr("AT\r");
    SendStr("CONFO");
    report_.status(2, texts::kSearching);
}

void EngineCore::Select_port(const QString& name)
{
    Port_name = name;
    Port_opened = 0;
    portVanished_ = false;
    Timer_sys->start();
}

void EngineCore::Comm_portGone(const QString&)
{
    // The adapter was pulled out (or the far end of a pseudo-terminal went
    // away). The connection is over; polling keeps trying the same name, so
    // the port is found again when it comes back, on the firmware page too
    // (where polling only reopens it). A transfer under way ends; its image
    // is kept for the next one.
    // A job under way ends with it as its result; else the log says it.
    if (!Events->claimed({JobFact::LinkLost}))
        logLine(texts::kPortDisconnected.arg(Port_name));
    Port_opened = 0;
    Link_up = 0;
    Device_ready = 0;
    report_.status(1, QStringLiteral("NC"));
    report_.status(2, texts::kPortDisconnected.arg(Port_name));
    // Jobs hear of it before the read and the transfer below end for it.
    emit Events->portLost();
    if (Conf_pending)
        End_config_read(texts::kConfigNotReadKeySilent);
    portVanished_ = true;
    dropHeldLine();  // nothing can go out any more; who waited to send goes on
    modem_->Port_gone();
    Stop_programming(texts::kPortLowerDisconnected, Image::Keep);
    Timer_sys->start();
}

void EngineCore::Show_firmware_page(bool shown)
{
    if (shown) {
        FW_mode = 1;
        if (!portVanished_)  // else it keeps looking for the port, without probing
            Timer_sys->stop();
        report_.status(2, texts::kWaitingForBootloader);
        report_.progress(0);
        return;
    }
    FW_mode = 0;
    Stop_programming(texts::kOtherPageChosen);
    if (!Link_up)
        Timer_sys->start();
    else if (Direct_mode)
        report_.status(2, texts::kLinkedDevice);
    else
        report_.status(2, texts::kLinkedModem);
}

void EngineCore::Check_identification(const Chunk& chunk)
{
    // No probe goes out on the firmware page (see Check_modem_answer).
    if (FW_mode || !chunk.contains("VELTORA"))
        return;
    Link_up = 1;
    Direct_mode = 1;
    Probe_pending = 0;
    Device_ready = 1;
    portVanished_ = false;
    report_.status(2, texts::kLinkedDevice);
    logLine(texts::kConnectionEstablished);
    emit Events->identified();
}

void EngineCore::logSignal(const Chunk& chunk, int from)
{
    // "+CSQ: 21,0": the signal from 0 to 31, 99 when the modem cannot tell.
    int rssi = 0;
    int digits = 0;
    for (int i = from; i < chunk.received && digits < 3 && chunk.bytes[i] >= '0' && chunk.bytes[i] <= '9'; ++i, ++digits)
        rssi = rssi * 10 + (chunk.bytes[i] - '0');
    if (digits == 0)
        return;
    logLine(rssi <= 31 ? texts::kModemSignal.arg(rssi) : texts::kModemSignalUnknown);
}

void EngineCore::Check_modem_answer(const Chunk& chunk)
{
    // A key's words hold "OK" too: a "READOK" or a number-list frame (the
    // end of a read that came after the program before closed the port) is
    // not a modem's answer.
    if (!Probe_pending) {
        // A modem's result code to a command outside the server's steps
        // (the goodbye's, one at a time; the modem check's).
        if (Link_up && !Direct_mode && (chunk.contains("OK") || chunk.contains("ERROR"))) {
            if (const int at = chunk.find("+CSQ: "); at >= 0)
                logSignal(chunk, at + 6);
            emit Events->modemResult();
        }
        return;
    }
    // The kind of link is what the answer to a probe says. On the firmware
    // page no probe goes out: an "OK" there is a stray word on the
    // bootloader's line, and the line stays the cable it is.
    if (FW_mode)
        return;
    if (!chunk.contains("OK") || chunk.contains("READOK") || chunk.contains("+IPD"))
        return;
    Probe_pending = 0;
    Link_up = 1;
    Direct_mode = 0;
    portVanished_ = false;
    report_.status(2, texts::kLinkedModem);
    emit Events->modemAnswered();
}

void EngineCore::Check_connection_closed(const Chunk& chunk)
{
    if (!chunk.contains("CLOSED"))
        return;
    modem_->Connection_closed();
    Device_ready = 0;
    if (!Events->claimed({JobFact::LinkLost}))  // else the job under way says it
        logLine(texts::kLinkBroken);
    emit Events->connectionClosed();
}

void EngineCore::Check_remote_connected(const Chunk& chunk)
{
    const bool smsAccepted = modem_->Sms_accepted_before_connect(chunk);
    if (!chunk.contains("CONNECT"))
        return;
    if (!Direct_mode && Link_up && (!awaitingCall() || !smsAccepted || Device_ready)) {
        // Through the modem a key joins only when its SMS called it in, and
        // one at a time: a key whose SMS came late dials in while another is
        // awaited (before the modem even took the SMS of the key awaited) or
        // worked on. Its link is closed before it hears a command.
        logLine(texts::kStrangerRefused);
        SendStr(modem_script::kCloseConnection);
        return;
    }
    logLine(texts::kConnectionEstablished);
    Device_ready = 1;
    Disarm_deadline(Deadline::Modem_connect);
    emit Events->remoteConnected();
}

void EngineCore::Connect(const LinkSettings& settings)
{
    if (Device_ready) {
        logLine(texts::kAlreadyConnected);
    } else if (Direct_mode) {
        SendStr("CONFO");
    } else if (modem_->serverState() != LinkState::Server::None) {
        if (!Events->claimed({JobFact::ServerBusy}))  // else the job that asked says it
            logLine(texts::kConnectionInProgress);
    } else if (settings.deviceNumber == QStringLiteral("00000000000")) {
        logLine(texts::kEnterDeviceNumber);
    } else if (!phone::isElevenDigits(settings.deviceNumber)) {
        // The key is called by SMS at this number: a wrong one reaches nobody.
        logLine(phone::problemText(phone::Problem::WrongLength));
    } else {
        modem_->Start(settings);
    }
}

void EngineCore::Disconnect()
{
    if (!Device_ready && modem_->idle()) {
        logLine(texts::kConnectFirst);
        return;
    }
    if (Direct_mode)
        SendStr("CONFC\r");
    else
        modem_->Modem_tear_down();
    Device_ready = 0;
}

void EngineCore::Send_goodbye()
{
    if (!Link_up)
        return;
    if (Direct_mode) {
        SendStr("CONFC\r");
    } else {
        for (const char* command : modem_script::kGoodbye)
            SendStr(command);
    }
}
