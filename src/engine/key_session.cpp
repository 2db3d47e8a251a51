// The session's verbs, each mapped onto the core: this file is the only
// place where a job's wish meets the core's handlers and state.

#include "engine/key_session.h"

#include "engine/engine_core.h"
#include "engine/link/key_script.h"
#include "engine/link/modem_script.h"

#include <QTimer>

#include <iterator>

namespace {

}  // namespace

// The session keeps only a reference to the engine's core, so each copy works on the same core and
// must not outlive the engine it was made from.
KeySession::KeySession(KeyEngine& engine) : core_(*engine.core_) {}

// ---------------------------------------------------------------- the link

LinkState KeySession::link() const { return core_.Link_state(); }
QString KeySession::portName() const { return core_.Port_name; }
OpenFailure KeySession::openFailure() const { return core_.Comm_port->LastOpenFailure(); }

// Idle is checked first and tear-down second; any other modem step counts as bring-up.
KeySession::ModemSteps KeySession::modemSteps() const
{
    if (core_.Modem().idle())
        return ModemSteps::Idle;
    if (core_.Modem().tearingDown())
        return ModemSteps::TearingDown;
    return ModemSteps::BringingUp;
}

bool KeySession::awaitingCall() const { return core_.awaitingCall(); }
void KeySession::pollOnce() { core_.Watcher->Timer_sysTimer(); }
void KeySession::pausePolling() { core_.Watcher->stopPolling(); }

// The core's Connect makes the same checks in the same order, so each early branch here names the
// branch Connect takes.
KeySession::ConnectReply KeySession::connect(const LinkSettings& settings)
{
    // Connect answers in this order: a key taking commands, the key on the
    // cable, a server under way; the bring-up alone starts a server.
    if (core_.Link_state().keyReady) {
        core_.Connect(settings);
        return ConnectReply::AlreadyConnected;
    }
    if (core_.Watcher->directMode()) {
        core_.Connect(settings);
        return ConnectReply::KeyAskedAgain;
    }
    // The server state is read before Connect because a started bring-up moves it from None to
    // Starting. Example: None before and Starting after gives BringUpStarted; Starting before
    // gives Refused, since Connect only logs that a connection is in progress.
    const bool serverBefore = core_.Modem().serverState() != LinkState::Server::None;
    core_.Connect(settings);
    return !serverBefore && core_.Modem().serverState() != LinkState::Server::None ? ConnectReply::BringUpStarted
                                                                                   : ConnectReply::Refused;
}

void KeySession::disconnect() { core_.Disconnect(); }

// ---------------------------------------------------------------- the key's commands

bool KeySession::readNumbers(const QString& password) { return core_.Read_numbers(password); }
void KeySession::endListRead() { core_.End_list_read(); }
bool KeySession::readConfig(const QString& password) { return core_.Read_config(password); }
bool KeySession::writeConfig(const QByteArray& block) { return core_.Write_config(block); }

bool KeySession::addNumber(const QString& password, const QString& number, const QString& apartment)
{
    return core_.Add_number(password, number, apartment);
}

bool KeySession::deleteNumber(const QString& password, const QString& number)
{
    return core_.Delete_number(password, number);
}

bool KeySession::eraseNumbers(const QString& password) { return core_.Erase_numbers(password); }

bool KeySession::changePassword(const QString& password, const QString& newPassword)
{
    return core_.Change_password(password, newPassword);
}

// The operator is applied before the APN is sent, so the send uses that operator's APN. A negative
// value keeps the operator already chosen. An index with no operator row leaves the previous APN
// in place.
bool KeySession::sendApn(const QString& password, const QString& deviceNumber, int deviceOperator)
{
    if (deviceOperator >= 0)
        core_.Set_device_operator(std::uint8_t(deviceOperator));
    return core_.Send_APN(password, deviceNumber);
}

// Unlike disconnect, this sends the key's goodbye without checking whether a key is ready or the
// link is direct.
void KeySession::releaseKey() { core_.SendStr(key_script::kGoodbye); }

// ---------------------------------------------------------------- the modem's own commands

void KeySession::askModem() { core_.SendStr(modem_script::kAttention); }
void KeySession::askSignal() { core_.SendStr(modem_script::kSignal); }
// The goodbye has three steps: close, shut and detach. sendGoodbyeStep indexes with at(), so a
// step outside 0 to 2 throws std::out_of_range.
int KeySession::goodbyeSteps() const { return int(std::size(modem_script::kGoodbye)); }
void KeySession::sendGoodbyeStep(int step) { core_.SendStr(modem_script::kGoodbye.at(std::size_t(step))); }

QString KeySession::goodbyeStepName(int step) const
{
    // Trimming drops the command's trailing "\r", so "AT+CIPCLOSE\r" is logged as "AT+CIPCLOSE".
    return QString::fromLatin1(modem_script::kGoodbye.at(std::size_t(step))).trimmed();
}

// ---------------------------------------------------------------- the firmware transfer

bool KeySession::transferring() const { return core_.Boot().transferring(); }
bool KeySession::imageOpen() const { return core_.Boot().imageOpen(); }
QString KeySession::useImage(const QString& path) { return core_.Boot().Use_image(path); }
void KeySession::showFirmwarePage(bool shown) { core_.Show_firmware_page(shown); }

void KeySession::program(TransferEnd end)
{
    // The session's own enum is mapped onto the transfer's enum. Any value other than KeyToConfirm
    // becomes Claimed.
    core_.Boot().Program(end == TransferEnd::KeyToConfirm ? BootloaderTransfer::TransferEnd::KeyToConfirm
                                                          : BootloaderTransfer::TransferEnd::Claimed);
}

void KeySession::stopProgramming(const QString& reason) { core_.Boot().Stop_programming(reason); }

// ---------------------------------------------------------------- events, waits, clock

KeyEvents* KeySession::events() const { return core_.Events; }
void KeySession::log(const QString& text) const { core_.report().logLine(text); }
qint64 KeySession::nowMs() const { return core_.NowMs(); }

// The core's Deadlines pointer is dereferenced without a check, so it must already be set when a
// job asks for the scheduler.
Scheduler& KeySession::scheduler() const { return *core_.Deadlines; }
// The action is handed to the core. Per the header, it runs at once when no analysis pass is under
// way.
void KeySession::afterPass(std::function<void()> action) { core_.After_pass(std::move(action)); }
void KeySession::whenLineFree(std::function<void()> action) { core_.When_line_free(std::move(action)); }
