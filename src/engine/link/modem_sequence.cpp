// The modem server sequence: one step per analysis pass turns a GSM modem
// into a GPRS TCP server, calls the key in by SMS, and tears the server down
// again. Also the operator selectors that supply the APN texts.

#include "engine/engine_core.h"
#include "engine/timeouts.h"
#include "engine/link/modem_script.h"
#include "engine/link/operators.h"
#include "engine/serial/text_codec.h"
#include "engine/values/plural.h"
#include "engine/values/texts.h"

#include <algorithm>
#include <cstring>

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

void EngineCore::Check_modem_ip(const Chunk& chunk)
{
    // The answer to "AT+CIFSR": CR LF, the address, CR LF. Bytes past what
    // was received are zero, so a short answer leaves the text short.
    if (Modem_step != 13)
        return;
    std::memcpy(Modem_ip, chunk.bytes + 2, 15);
    Modem_ip[15] = 0;
}

void EngineCore::Check_server_error(const Chunk& chunk)
{
    if (Server_state != 1 || !chunk.contains("ERROR"))
        return;
    Server_state = 0;
    Modem_step = 99;
    if (!Events->claimed({JobFact::ServerFailed}))  // else the bring-up's job says it
        logLine(texts::kServerWontStart);
    emit Events->serverFailed();
}

void EngineCore::Check_server_up(const Chunk& chunk)
{
    if (Modem_step == 11 && chunk.contains("SERVER OK"))
        Modem_step = 12;
}

namespace {
// A command built from a format and texts, as the bytes SendStr sends.
QByteArray command(const QString& text) { return toWire(text); }


bool bringingUp(std::uint8_t step) { return step >= 1 && step <= 14; }
bool tearingDown(std::uint8_t step) { return step >= 99 && step <= 102; }
} // namespace

void EngineCore::Await_modem()
{
    Arm_deadline(Deadline::Modem_step, kModemAnswerMs, [this] { Modem_silent(); });
}

void EngineCore::Modem_silent()
{
    if (bringingUp(Modem_step)) {
        if (!Events->claimed({JobFact::ModemSilent}))  // else the bring-up's job says it
            logLine(texts::kModemSilent);
        emit Events->modemSilent();
        Modem_tear_down();
    } else if (tearingDown(Modem_step)) {
        // Said once; no new wait is armed, so a silent modem is not asked
        // again and again. The step stays: Disconnect asks once more, and a
        // late answer finishes the tear-down.
        if (!Events->claimed({JobFact::ModemSilent}))  // else the bring-up's job says it
            logLine(texts::kModemSilent);
        emit Events->modemSilent();
    }
}

void EngineCore::Modem_tear_down()
{
    Disarm_deadline(Deadline::Modem_connect);
    SendStr(modem_script::kAttention);
    Modem_step = 99;
    Device_ready = 0;
    Await_modem();
}

void EngineCore::Modem_step_run(const Chunk& chunk)
{
    switch (Modem_step) {
    case 1:
        SendStr(modem_script::kEchoOff);
        Modem_step = 2;
        break;
    case 2:
        SendStr(modem_script::kAttach);
        logLine(texts::kStartingServer);
        Modem_step = 3;
        break;
    case 3:
        // With no operator chosen the APN is empty: the modem refuses it and
        // the start failure tears the bring-up down with its log line.
        SendStr(command(QStringLiteral("AT+CIPCSGP=1,\"%1\"\r").arg(Modem_apn_auth)).constData());
        Modem_step = 4;
        break;
    case 4:
        SendStr(modem_script::kSmsToLine);
        Modem_step = 5;
        break;
    case 5:
        SendStr(modem_script::kReceiveHeaders);
        Modem_step = 6;
        break;
    case 6:
        SendStr(command(QStringLiteral("AT+CGDCONT=1,\"IP\",\"%1\"\r").arg(Modem_apn)).constData());
        Modem_step = 9;  // steps 7 and 8 do not exist
        break;
    case 9:
        SendStr(modem_script::kSmsTextMode);
        Modem_step = 10;
        break;
    case 10:
        SendStr(QByteArray("AT+CIPSERVER=1," + QByteArray::number(Server_port) + "\r").constData());
        Modem_step = 11;
        break;
    case 12:
        SendStr(modem_script::kOwnAddress);
        Modem_step = 13;
        Server_state = 2;
        logLine(texts::kServerStarted);
        emit Events->serverStarted();
        break;
    case 13:
        SendStr(modem_script::kAttention);
        Modem_step = 14;
        break;
    case 14: {
        // The address ends where its line ended.
        std::replace(std::begin(Modem_ip), std::end(Modem_ip), '\r', '\0');
        SendStr(command(QStringLiteral("AT+CMGS=\"%1\"\r").arg(link_.deviceNumber)).constData());
        Pause(kSmsPromptPauseMs);  // stands in for the modem's "> " prompt
        const QByteArray sms = toWire(QStringLiteral("ONLINE %1 ").arg(link_.password)) + QByteArray(Modem_ip) +
                               ':' + QByteArray::number(Server_port) + "\x1A\r";
        SendStr(sms.constData());
        logLine(texts::kConnectingToDevice);
        Modem_step = 15;
        // The SMS is sent once the modem says "+CMGS". Until then the step's
        // wait stands for that answer; a modem that never gives it failed,
        // not the key, also when the call wait ends first.
        const int smsWaitMs = std::min(kSmsConfirmMs, link_.callWaitMs);
        const auto unconfirmed = [this, smsWaitMs] {
            logLine(texts::kSmsNotConfirmed.arg(
                ru::count((smsWaitMs + 999) / 1000, texts::kSecondOne, texts::kSecondFew, texts::kSecondMany)));
            emit Events->modemSilent();
            Modem_tear_down();
        };
        Arm_deadline(Deadline::Modem_step, smsWaitMs, [this, unconfirmed] {
            if (awaitingCall())  // else the key has joined: its SMS came
                unconfirmed();
        });
        Arm_deadline(Deadline::Modem_connect, link_.callWaitMs, [this, unconfirmed] {
            if (Deadline_armed(Deadline::Modem_step)) {
                Disarm_deadline(Deadline::Modem_step);
                unconfirmed();
                return;
            }
            if (!Events->claimed({JobFact::KeyCallFailed}))  // else the bring-up's job says it
                logLine(texts::kCannotCallDevice);
            emit Events->keyCallFailed();
            Modem_tear_down();
        });
        return;
    }
    case 15:
        if (chunk.contains("+CMGS:"))
            Disarm_deadline(Deadline::Modem_step);  // the SMS is on its way to the key
        // The modem refused the SMS while the key's call is awaited. A refused
        // SMS later (an APN change) leaves the connection alone.
        if (Deadline_armed(Deadline::Modem_connect) && chunk.contains("+CMS ERROR")) {
            logLine(texts::kCannotCallDevice);
            emit Events->smsRefused();
            emit Events->keyCallFailed();
            Modem_tear_down();
        }
        return;
    case 99:
        SendStr(modem_script::kAttention);
        Modem_step = 100;
        break;
    case 100:
        SendStr(modem_script::kGoodbye[0]);
        Modem_step = 101;
        break;
    case 101:
        SendStr(modem_script::kGoodbye[1]);
        Modem_step = 102;
        break;
    case 102:
        SendStr(modem_script::kGoodbye[2]);
        if (Server_state != 0) {
            logLine(texts::kDeviceDisconnected);
            logLine(texts::kServerStopped);
        }
        Server_state = 0;
        Modem_step = 0;
        Disarm_deadline(Deadline::Modem_step);
        emit Events->serverStopped();
        return;
    case 11:
        return;  // waits for "SERVER OK" within the wait of step 10's command
    default:
        return;  // 0 idle
    }
    Await_modem();  // a command went out: its answer is awaited
}
