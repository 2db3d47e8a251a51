// The modem server's steps: the script of its bring-up and tear-down, the
// call-in SMS, the start failure and the silences.

#include "engine/link/modem_server.h"

#include "engine/key_events.h"
#include "engine/link/modem_script.h"
#include "engine/serial/chunk.h"
#include "engine/serial/text_codec.h"
#include "engine/timeouts.h"
#include "engine/values/convert.h"
#include "engine/values/plural.h"
#include "engine/values/texts.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
using Step = ModemServer::Step;

// What a step of the script sends once the modem answered the command
// before it: a command of the modem's script, or one made from the user's
// values.
enum class Command { Attention, EchoOff, Attach, ApnAuth, SmsToLine, ReceiveHeaders, Context, SmsTextMode,
                     Server, OwnAddress, CloseConnection, Shut };

struct ScriptLine {
    Step answered;  // the step whose answer came
    Command send;
    Step next;      // the step that waits for this command's answer
};

// The script, in its order. The steps that do more than send (the server
// coming up, the call-in SMS, its confirmation, the tear-down's end) are
// Modem_step_run's own.
constexpr std::array<ScriptLine, 13> kScript{{
    {Step::ModemAnswer, Command::EchoOff, Step::EchoOffAnswer},
    {Step::EchoOffAnswer, Command::Attach, Step::AttachAnswer},
    {Step::AttachAnswer, Command::ApnAuth, Step::ApnAuthAnswer},
    {Step::ApnAuthAnswer, Command::SmsToLine, Step::SmsToLineAnswer},
    {Step::SmsToLineAnswer, Command::ReceiveHeaders, Step::HeadersAnswer},
    {Step::HeadersAnswer, Command::Context, Step::ContextAnswer},
    {Step::ContextAnswer, Command::SmsTextMode, Step::SmsModeAnswer},
    {Step::SmsModeAnswer, Command::Server, Step::ServerOk},
    {Step::ServerUp, Command::OwnAddress, Step::OwnAddress},
    {Step::OwnAddress, Command::Attention, Step::SmsReady},
    {Step::TearDownAnswer, Command::Attention, Step::CloseReady},
    {Step::CloseReady, Command::CloseConnection, Step::CloseAnswer},
    {Step::CloseAnswer, Command::Shut, Step::ShutAnswer},
}};

const ScriptLine* scriptLine(Step answered)
{
    const auto it = std::find_if(kScript.begin(), kScript.end(),
                                 [answered](const ScriptLine& line) { return line.answered == answered; });
    return it == kScript.end() ? nullptr : &*it;
}

QByteArray fromFormat(const char* format, const QString& value)
{
    return toWire(QString::fromLatin1(format).arg(value));
}
} // namespace

ModemServer::ModemServer(Host& host, KeyEvents& events, Scheduler& scheduler)
    : host_(host), answerWait_(scheduler), callWait_(scheduler), events_(events)
{
}

bool ModemServer::bringingUp() const
{
    return Modem_step >= Step::ModemAnswer && Modem_step <= Step::SmsReady;
}

bool ModemServer::tearingDown() const
{
    return Modem_step >= Step::TearDownAnswer && Modem_step <= Step::ShutAnswer;
}

bool ModemServer::awaitingCall() const
{
    return Modem_step == Step::KeyCall && callWait_.armed();
}

void ModemServer::setServerState(LinkState::Server state)
{
    if (Server_state == state)
        return;
    Server_state = state;
    host_.serverChanged();
}

void ModemServer::Start(const LinkSettings& settings)
{
    send(modem_script::kAttention);
    setServerState(LinkState::Server::Starting);
    Modem_step = Step::ModemAnswer;
    Sms_confirmed = false;
    Await_modem();
    // The call-in SMS, steps later, goes with what was given here.
    link_ = settings;
    // A server port that is not a number ends here with the standard error
    // display; the bring-up goes on with the previous port.
    Server_port = StrToInt(settings.serverPort);
}

void ModemServer::Await_modem()
{
    answerWait_.arm(kModemAnswerMs, [this] { Modem_silent(); });
}

void ModemServer::Modem_silent()
{
    if (bringingUp()) {
        if (!events_.claimed({JobFact::ModemSilent}))  // else the bring-up's job says it
            host_.log(texts::kModemSilent);
        emit events_.modemSilent();
        Modem_tear_down();
    } else if (tearingDown()) {
        // Said once; no new wait is armed, so a silent modem is not asked
        // again and again. The step stays: Disconnect asks once more, and a
        // late answer finishes the tear-down.
        if (!events_.claimed({JobFact::ModemSilent}))  // else the bring-up's job says it
            host_.log(texts::kModemSilent);
        emit events_.modemSilent();
    }
}

void ModemServer::Modem_tear_down()
{
    callWait_.disarm();
    send(modem_script::kAttention);
    Modem_step = Step::TearDownAnswer;
    host_.keyLeft();
    Await_modem();
}

void ModemServer::Connection_closed()
{
    Modem_step = Step::TearDownAnswer;
    callWait_.disarm();
}

void ModemServer::Port_gone()
{
    answerWait_.disarm();
    callWait_.disarm();
}

bool ModemServer::Sms_accepted_before_connect(const Chunk& chunk)
{
    // The modem's "+CMGS" says it has taken this turn's call-in SMS; a
    // CONNECT before it cannot be the key that SMS called. The two may come
    // in one chunk: the order within it counts.
    const int confirmed = Modem_step == Step::KeyCall ? chunk.find("+CMGS:") : -1;
    const int connect = chunk.find("CONNECT");
    const bool accepted = Sms_confirmed || (confirmed >= 0 && (connect < 0 || confirmed < connect));
    if (confirmed >= 0)
        Sms_confirmed = true;
    return accepted;
}

void ModemServer::Check_modem_ip(const Chunk& chunk)
{
    // The answer to "AT+CIFSR": CR LF, the address, CR LF. Bytes past what
    // was received are zero, so a short answer leaves the text short.
    if (Modem_step != Step::OwnAddress)
        return;
    std::memcpy(Modem_ip, chunk.bytes + 2, 15);
    Modem_ip[15] = 0;
}

void ModemServer::Check_server_error(const Chunk& chunk)
{
    if (Server_state != LinkState::Server::Starting || !chunk.contains("ERROR"))
        return;
    setServerState(LinkState::Server::None);
    Modem_step = Step::TearDownAnswer;
    if (!events_.claimed({JobFact::ServerFailed}))  // else the bring-up's job says it
        host_.log(texts::kServerWontStart);
    emit events_.serverFailed();
}

void ModemServer::Check_server_up(const Chunk& chunk)
{
    if (Modem_step == Step::ServerOk && chunk.contains("SERVER OK"))
        Modem_step = Step::ServerUp;
}

void ModemServer::Modem_step_run(const Chunk& chunk)
{
    if (const ScriptLine* line = scriptLine(Modem_step)) {
        switch (line->send) {
        case Command::Attention: send(modem_script::kAttention); break;
        case Command::EchoOff: send(modem_script::kEchoOff); break;
        case Command::Attach: send(modem_script::kAttach); break;
        // With no operator chosen the APN is empty: the modem refuses it and
        // the start failure tears the bring-up down with its log line.
        case Command::ApnAuth: send(fromFormat(modem_script::kApnAuthFormat, host_.apnAuth())); break;
        case Command::SmsToLine: send(modem_script::kSmsToLine); break;
        case Command::ReceiveHeaders: send(modem_script::kReceiveHeaders); break;
        case Command::Context: send(fromFormat(modem_script::kContextFormat, host_.apn())); break;
        case Command::SmsTextMode: send(modem_script::kSmsTextMode); break;
        case Command::Server: send(fromFormat(modem_script::kServerFormat, QString::number(Server_port))); break;
        case Command::OwnAddress: send(modem_script::kOwnAddress); break;
        case Command::CloseConnection: send(modem_script::kCloseConnection); break;
        case Command::Shut: send(modem_script::kShut); break;
        }
        Modem_step = line->next;
        if (line->send == Command::Attach)
            host_.log(texts::kStartingServer);
        if (line->send == Command::OwnAddress) {
            setServerState(LinkState::Server::Running);
            host_.log(texts::kServerStarted);
            emit events_.serverStarted();
        }
        Await_modem();  // a command went out: its answer is awaited
        return;
    }
    switch (Modem_step) {
    case Step::SmsReady:
        callKey();
        return;
    case Step::KeyCall:
        if (chunk.contains("+CMGS:"))
            answerWait_.disarm();  // the SMS is on its way to the key
        // The modem refused the SMS while the key's call is awaited. A refused
        // SMS later (an APN change) leaves the connection alone.
        if (callWait_.armed() && chunk.contains("+CMS ERROR")) {
            host_.log(texts::kCannotCallDevice);
            emit events_.smsRefused();
            emit events_.keyCallFailed();
            Modem_tear_down();
        }
        return;
    case Step::ShutAnswer:
        send(modem_script::kDetach);
        if (Server_state != LinkState::Server::None) {
            host_.log(texts::kDeviceDisconnected);
            host_.log(texts::kServerStopped);
        }
        setServerState(LinkState::Server::None);
        Modem_step = Step::Idle;
        answerWait_.disarm();
        emit events_.serverStopped();
        return;
    default:
        return;  // idle, or "SERVER OK" awaited within the wait of the server command
    }
}

void ModemServer::callKey()
{
    // The address ends where its line ended.
    std::replace(std::begin(Modem_ip), std::end(Modem_ip), '\r', '\0');
    send(fromFormat(modem_script::kCallSmsFormat, link_.deviceNumber));
    host_.pause(kSmsPromptPauseMs);  // stands in for the modem's "> " prompt
    const QByteArray sms = fromFormat(modem_script::kCallSmsTextFormat, link_.password) + QByteArray(Modem_ip) + ':'
                           + QByteArray::number(Server_port) + modem_script::kCallSmsEnd;
    send(sms);
    host_.log(texts::kConnectingToDevice);
    Modem_step = Step::KeyCall;
    // The SMS is sent once the modem says "+CMGS". Until then the step's
    // wait stands for that answer; a modem that never gives it failed, not
    // the key, also when the call wait ends first.
    const int smsWaitMs = std::min(kSmsConfirmMs, link_.callWaitMs);
    const auto unconfirmed = [this, smsWaitMs] {
        host_.log(texts::kSmsNotConfirmed.arg(
            ru::count((smsWaitMs + 999) / 1000, texts::kSecondOne, texts::kSecondFew, texts::kSecondMany)));
        emit events_.modemSilent();
        Modem_tear_down();
    };
    answerWait_.arm(smsWaitMs, [this, unconfirmed] {
        if (awaitingCall())  // else the key has joined: its SMS came
            unconfirmed();
    });
    callWait_.arm(link_.callWaitMs, [this, unconfirmed] {
        if (answerWait_.armed()) {
            answerWait_.disarm();
            unconfirmed();
            return;
        }
        if (!events_.claimed({JobFact::KeyCallFailed}))  // else the bring-up's job says it
            host_.log(texts::kCannotCallDevice);
        emit events_.keyCallFailed();
        Modem_tear_down();
    });
}
