#include "ops/command_op.h"

#include "config/conf_block.h"

#include <cstring>

namespace ops {

KeyCommand KeyCommand::add(const QString& number, std::optional<int> apartment)
{
    KeyCommand c;
    c.kind = Kind::Add;
    c.number = number;
    c.apartment = apartment;
    return c;
}

KeyCommand KeyCommand::remove(const QString& number)
{
    KeyCommand c;
    c.kind = Kind::Delete;
    c.number = number;
    return c;
}

KeyCommand KeyCommand::erase() { return KeyCommand{}; }

KeyCommand KeyCommand::password(const QString& newPassword)
{
    KeyCommand c;
    c.kind = Kind::Password;
    c.newPassword = newPassword;
    return c;
}

KeyCommand KeyCommand::apn(int deviceOperator)
{
    KeyCommand c;
    c.kind = Kind::Apn;
    c.deviceOperator = deviceOperator;
    return c;
}

KeyCommand KeyCommand::writeConfig(const QByteArray& block)
{
    KeyCommand c;
    c.kind = Kind::WriteConfig;
    c.block = block;
    return c;
}

namespace {

// The reply that says the command was carried out.
KeyReply success(KeyCommand::Kind kind)
{
    switch (kind) {
    case KeyCommand::Kind::Add: return KeyReply::Added;
    case KeyCommand::Kind::Delete: return KeyReply::Deleted;
    case KeyCommand::Kind::Erase: return KeyReply::Erased;
    case KeyCommand::Kind::Password: return KeyReply::PasswordChanged;
    case KeyCommand::Kind::Apn: return KeyReply::ApnChanged;
    case KeyCommand::Kind::WriteConfig: return KeyReply::ConfigWritten;
    }
    return KeyReply::Added;
}

// The replies that refuse it, with the line the log shows for them.
std::optional<QString> refusal(KeyCommand::Kind kind, KeyReply reply)
{
    if (reply == KeyReply::WrongPassword)
        return QStringLiteral("Пароль не верный");
    if (kind == KeyCommand::Kind::Add && reply == KeyReply::Full)
        return QStringLiteral("Номер не добавлен. Нет свободного места");
    if (kind == KeyCommand::Kind::Delete && reply == KeyReply::NotFound)
        return QStringLiteral("Номер не найден");
    return std::nullopt;
}

}  // namespace

CommandOp::CommandOp(KeyEngine& engine, KeyCommand command, QObject* parent)
    : KeyOperation(engine, parent), command_(std::move(command))
{
}

void CommandOp::begin()
{
    if (command_.kind == KeyCommand::Kind::WriteConfig && command_.block.size() != qsizetype(conf::kSize)) {
        finish(Outcome::BadInput, QStringLiteral("Блок конфигурации должен занимать 60 байт"));
        return;
    }
    subscribe();
    exchange([this] { return send(); });
}

bool CommandOp::send()
{
    KeyEngine& e = engine();
    switch (command_.kind) {
    case KeyCommand::Kind::Add:
        e.inputs.number = command_.number;
        // Without an apartment the number goes alone, as with an empty "Кв." box.
        e.inputs.apartment = command_.apartment ? QString::number(*command_.apartment) : QString();
        return e.Add_number();
    case KeyCommand::Kind::Delete:
        e.inputs.number = command_.number;
        return e.Delete_number();
    case KeyCommand::Kind::Erase:
        return e.Erase_numbers();
    case KeyCommand::Kind::Password:
        e.inputs.newPassword = command_.newPassword;
        return e.Change_password();
    case KeyCommand::Kind::Apn:
        if (command_.deviceOperator >= 0)
            e.Set_device_operator(std::uint8_t(command_.deviceOperator));
        return e.Send_APN();
    case KeyCommand::Kind::WriteConfig:
        return e.Write_config([this, &e] { std::memcpy(e.Conf_block, command_.block.constData(), conf::kSize); });
    }
    return false;
}

void CommandOp::onReply(KeyReply reply)
{
    if (!awaitingAnswer())
        return;
    if (reply == success(command_.kind)) {
        answered();
        reply_ = reply;
        finish(Outcome::Done);
    } else if (const std::optional<QString> why = refusal(command_.kind, reply)) {
        answered();
        reply_ = reply;
        finish(Outcome::Refused, *why);
    }
}

void CommandOp::onCancel()
{
    // The command has gone out: its answer (or its silence) ends the job, so
    // the caller knows what the key did.
    if (!awaitingAnswer())
        finish(Outcome::Cancelled);
}

}  // namespace ops
