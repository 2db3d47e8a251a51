// Connection control: what the port watcher is given of the engine;
// Connect and Disconnect; the connection checks of the analysis pass; the
// goodbye commands on close; the firmware page's hold on the polling.

#include "engine/engine_core.h"
#include "engine/link/key_script.h"
#include "engine/link/modem_script.h"
#include "engine/values/phone_number.h"
#include "engine/values/texts.h"

namespace {
class WatcherHost : public PortWatcher::Host {
public:
    explicit WatcherHost(EngineCore& core) : core_(core) {}

    QString portName() const override { return core_.Port_name; }
    bool openPort(const QString& name) override { return core_.Open_port(name); }
    void send(const char* text) override { core_.SendStr(text); }
    void status(int panel, const QString& text) override { core_.report().status(panel, text); }
    void linkControlsEnabled() override
    {
        core_.report().controlEnabled(EngineReport::Control::Connect, true);
        core_.report().controlEnabled(EngineReport::Control::Disconnect, true);
    }
    bool firmwarePage() const override { return core_.Boot().firmwarePage(); }
    LinkState::Server serverState() const override { return core_.Modem().serverState(); }
    void guard(const std::function<void()>& handler) override { core_.Guard(handler); }

private:
    EngineCore& core_;
};
} // namespace

void EngineCore::wirePortWatcher()
{
    watcherHost_ = std::make_unique<WatcherHost>(*this);
    Watcher = new PortWatcher(*watcherHost_, kPollTickMs, this);
    Watcher->setObjectName(QStringLiteral("Watcher"));
    connect(Watcher, &PortWatcher::changed, Events, &KeyEvents::linkChanged);
}

void EngineCore::Select_port(const QString& name)
{
    Port_name = name;
    Watcher->portChosen();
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
    Watcher->portGone();
    // Jobs hear of it before the read and the transfer below end for it.
    emit Events->portLost();
    if (Conf_pending)
        End_config_read(texts::kConfigNotReadKeySilent);
    Watcher->lookForVanishedPort();
    list_->dropHeldLine();  // nothing can go out any more; who waited to send goes on
    modem_->Port_gone();
    boot_->Stop_programming(texts::kPortLowerDisconnected, BootloaderTransfer::Image::Keep);
    Watcher->startPolling();
}

void EngineCore::Show_firmware_page(bool shown)
{
    if (shown) {
        boot_->Show_page(true);
        Watcher->firmwarePageShown();
        report_.progress(0);
        return;
    }
    boot_->Show_page(false);  // a transfer under way stops
    Watcher->firmwarePageLeft();
}

void EngineCore::Check_identification(const Chunk& chunk)
{
    // No probe goes out on the firmware page (see Check_modem_answer).
    if (boot_->firmwarePage() || !chunk.contains("VELTORA"))
        return;
    Watcher->keyIdentified();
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
    if (!Watcher->probePending()) {
        // A modem's result code to a command outside the server's steps
        // (the goodbye's, one at a time; the modem check's).
        if (Link_state().viaModem && (chunk.contains("OK") || chunk.contains("ERROR"))) {
            if (const int at = chunk.find("+CSQ: "); at >= 0)
                logSignal(chunk, at + 6);
            emit Events->modemResult();
        }
        return;
    }
    // The kind of link is what the answer to a probe says. On the firmware
    // page no probe goes out: an "OK" there is a stray word on the
    // bootloader's line, and the line stays the cable it is.
    if (boot_->firmwarePage())
        return;
    if (!chunk.contains("OK") || chunk.contains("READOK") || chunk.contains("+IPD"))
        return;
    Watcher->modemAnswered();
    emit Events->modemAnswered();
}

void EngineCore::Check_connection_closed(const Chunk& chunk)
{
    if (!chunk.contains("CLOSED"))
        return;
    modem_->Connection_closed();
    Watcher->keyLeft();
    if (!Events->claimed({JobFact::LinkLost}))  // else the job under way says it
        logLine(texts::kLinkBroken);
    emit Events->connectionClosed();
}

void EngineCore::Check_remote_connected(const Chunk& chunk)
{
    const bool smsAccepted = modem_->Sms_accepted_before_connect(chunk);
    if (!chunk.contains("CONNECT"))
        return;
    const LinkState link = Link_state();
    if (link.viaModem && (!awaitingCall() || !smsAccepted || link.keyReady)) {
        // Through the modem a key joins only when its SMS called it in, and
        // one at a time: a key whose SMS came late dials in while another is
        // awaited (before the modem even took the SMS of the key awaited) or
        // worked on. Its link is closed before it hears a command.
        logLine(texts::kStrangerRefused);
        SendStr(modem_script::kCloseConnection);
        return;
    }
    logLine(texts::kConnectionEstablished);
    Watcher->keyJoined();
    modem_->Key_joined();
    emit Events->remoteConnected();
}

void EngineCore::Connect(const LinkSettings& settings)
{
    if (Link_state().keyReady) {
        logLine(texts::kAlreadyConnected);
    } else if (Watcher->directMode()) {
        SendStr(key_script::kIdentify);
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
    if (!Link_state().keyReady && modem_->idle()) {
        logLine(texts::kConnectFirst);
        return;
    }
    if (Watcher->directMode())
        SendStr(key_script::kGoodbye);
    else
        modem_->Modem_tear_down();
    Watcher->keyLeft();
}

void EngineCore::Send_goodbye()
{
    if (!Link_state().answering)
        return;
    if (Watcher->directMode()) {
        SendStr(key_script::kGoodbye);
    } else {
        for (const char* command : modem_script::kGoodbye)
            SendStr(command);
    }
}
