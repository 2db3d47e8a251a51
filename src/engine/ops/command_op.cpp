#include "engine/ops/command_op.h"

#include "engine/values/conf_block.h"
#include "engine/values/texts.h"

#include <QPointer>


namespace ops {

KeyCommand KeyCommand::add(const QString& number, std::optional<int> apartment)
{
    KeyCommand c;
    c.kind = Kind::Add;
    c.number = number;
    c.apartment = apartment ? QString::number(*apartment) : QString();
    return c;
}

KeyCommand KeyCommand::add(const QString& number, const QString& apartment)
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

KeyCommand KeyCommand::apn(int deviceOperator, const QString& deviceNumber)
{
    KeyCommand c;
    c.kind = Kind::Apn;
    c.deviceOperator = deviceOperator;
    c.deviceNumber = deviceNumber;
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
        return texts::kWrongPassword;
    if (kind == KeyCommand::Kind::Add && reply == KeyReply::Full)
        return texts::kNumberNotAddedFull;
    if (kind == KeyCommand::Kind::Delete && reply == KeyReply::NotFound)
        return texts::kNumberNotFound;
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
        finish(Outcome::BadInput, texts::kConfigMustBe60Bytes);
        return;
    }
    subscribe();
    exchange([this] { return send(); });
}

bool CommandOp::send()
{
    KeySession& s = session();
    switch (command_.kind) {
    case KeyCommand::Kind::Add:
        // Without an apartment the number goes alone, as with an empty "Кв." box.
        return s.addNumber(password(), command_.number, command_.apartment);
    case KeyCommand::Kind::Delete:
        return s.deleteNumber(password(), command_.number);
    case KeyCommand::Kind::Erase:
        return s.eraseNumbers(password());
    case KeyCommand::Kind::Password:
        return s.changePassword(password(), command_.newPassword);
    case KeyCommand::Kind::Apn:
        return s.sendApn(password(), command_.deviceNumber, command_.deviceOperator);
    case KeyCommand::Kind::WriteConfig:
        return s.writeConfig(command_.block);
    }
    return false;
}

void CommandOp::onReply(KeyReply reply, const QString& /*sender*/)
{
    if (!awaitingAnswer() && !confirmed_)
        return;
    if (reply == success(command_.kind) && !confirmed_) {
        // A refusal in the same chunk ("ADD FULL") outweighs it: the job
        // ends once every word of the chunk has been seen.
        answered();
        confirmed_ = true;
        reply_ = reply;
        session().afterPass([self = QPointer<CommandOp>(this)] {
            if (self && self->isRunning())
                self->finish(Outcome::Done);
        });
    } else if (const std::optional<QString> why = refusal(command_.kind, reply)) {
        answered();
        reply_ = reply;
        finish(Outcome::Refused, *why);
    }
}

bool CommandOp::tells(const JobFact& fact) const
{
    // A refusal of the command sent ends the job with its line (onReply);
    // should the chunk hold two, the first is claimed (KeyOperation::subscribe).
    if (fact.kind != JobFact::Reply)
        return KeyOperation::tells(fact);
    return (awaitingAnswer() || confirmed_) && refusal(command_.kind, fact.reply);
}

void CommandOp::onCancel()
{
    // The command has gone out: its answer (or its silence) ends the job, so
    // the caller knows what the key did.
    if (!awaitingAnswer() && !confirmed_)
        finish(Outcome::Cancelled);
}

}  // namespace ops
