// The commands the configurator sends to the key: read and write the
// configuration, change the key's APN and password, add and delete a
// subscriber number, erase all numbers and read the number list.
//
// What each command puts on the line, in the form that the watcher's
// directMode() selects, is composed in key_protocol; here the commands check
// the link, hand the composed steps to the transport in order and log.
// Commands never wait for replies; the analysis pass reports them later.

#include "engine/values/convert.h"
#include "engine/timeouts.h"
#include "engine/engine_core.h"
#include "engine/protocol/key_protocol.h"
#include "engine/values/texts.h"

#include <cstring>

namespace {
static_assert(sizeof(SharedState::Tx_text) == keyproto::kCommandBufferSize);
static_assert(sizeof(SharedState::Conf_block) == keyproto::kConfigBlockSize);

bool notReady(EngineCore& f)
{
    if (f.Link_state().keyReady)
        return false;
    // A job that sent the command ends with it as its result.
    if (!f.Events->claimed({JobFact::LinkLost}))
        f.report().logLine(texts::kConnectFirst);
    return true;
}

keyproto::Form form(const EngineCore& f) { return f.Watcher->directMode() ? keyproto::Form::Cable : keyproto::Form::Modem; }

// Hands the steps to the transport in order: texts as texts (the debug echo
// shows them), bytes as they are, pauses queued behind the writes.
void sendSteps(EngineCore& f, const QList<keyproto::Step>& steps)
{
    for (const keyproto::Step& s : steps) {
        switch (s.kind) {
        case keyproto::Step::Kind::Text:
            f.SendStr(s.data.constData());
            break;
        case keyproto::Step::Kind::Binary:
            f.Send(s.data.constData(), std::int32_t(s.data.size()));
            break;
        case keyproto::Step::Kind::Pause:
            f.Pause(s.ms);
            break;
        }
    }
}

// Sends a composed text command (the caller has found the key ready) and
// leaves its text in Tx_text, which it always fits. Returns true when it went
// out; a refused one is logged and not sent, and Tx_text keeps what it held.
bool sendTextCommand(EngineCore& f, const keyproto::Command& c, const QString& progress)
{
    if (c.refused()) {
        f.report().logLine(c.refusal);
        return false;
    }
    std::memcpy(f.Tx_text, c.text.constData(), std::size_t(c.text.size()) + 1);
    sendSteps(f, c.steps);
    f.report().logLine(progress);
    return true;
}
} // namespace

bool EngineCore::Read_config(const QString& password)
{
    if (notReady(*this))
        return false;
    logLine(texts::kReadingConfig);
    // A password that is not a number ends the handler here: nothing is
    // sent and a read already outstanding stays outstanding.
    Conf_password = std::uint16_t(StrToInt(password));
    Conf_pending = 1;
    configWait_->arm(Watcher->directMode() ? kConfigReplyCableMs : kConfigReplyModemMs, [this] {
        End_config_read(texts::kConfigNotReadKeySilent);
        emit Events->configUnanswered();
    });
    sendSteps(*this, keyproto::readConfig(form(*this), Conf_password).steps);
    return true;
}

bool EngineCore::Write_config(const QByteArray& block)
{
    if (notReady(*this))
        return false;
    const keyproto::Command command = keyproto::writeConfig(form(*this), block);
    if (command.refused()) {
        logLine(command.refusal);
        return false;
    }
    logLine(texts::kWritingConfig);
    std::memcpy(Conf_block, block.constData(), sizeof(Conf_block));
    sendSteps(*this, command.steps);
    return true;
}

void EngineCore::Send_conf()
{
    const QByteArray block(reinterpret_cast<const char*>(Conf_block), sizeof(Conf_block));
    sendSteps(*this, keyproto::writeConfig(form(*this), block).steps);
}

bool EngineCore::Send_APN(const QString& password, const QString& deviceNumber)
{
    if (notReady(*this))
        return false;
    return sendTextCommand(*this, keyproto::changeApn(form(*this), password, Device_apn, deviceNumber),
                           texts::kChangingApn);
}

bool EngineCore::Change_password(const QString& password, const QString& newPassword)
{
    if (notReady(*this))
        return false;
    return sendTextCommand(*this, keyproto::changePassword(form(*this), password, newPassword),
                           texts::kChangingPassword);
}

bool EngineCore::Add_number(const QString& password, const QString& number, const QString& apartment)
{
    if (notReady(*this))
        return false;
    return sendTextCommand(*this, keyproto::addNumber(form(*this), password, number, apartment),
                           texts::kAddingNumber);
}

bool EngineCore::Delete_number(const QString& password, const QString& number)
{
    if (notReady(*this))
        return false;
    return sendTextCommand(*this, keyproto::deleteNumber(form(*this), password, number), texts::kDeletingNumber);
}

bool EngineCore::Erase_numbers(const QString& password)
{
    if (notReady(*this))
        return false;
    // The list on screen stays as it is: only the key's reply says that the
    // numbers are gone.
    return sendTextCommand(*this, keyproto::eraseNumbers(form(*this), password), texts::kErasingNumbers);
}

bool EngineCore::Read_numbers(const QString& password)
{
    // A new read starts from a zero count of rejected frames.
    Bad_packets = 0;
    const bool sent = !notReady(*this)
                      && sendTextCommand(*this, keyproto::readNumbers(form(*this), password), texts::kReadingNumbers);
    // From here the key's frames are asked for, until the list ends.
    list_->Read_began(sent);
    return sent;
}
