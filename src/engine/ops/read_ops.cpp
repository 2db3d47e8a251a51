#include "ops/read_ops.h"

#include "engine/plural.h"

namespace ops {

// ---------------------------------------------------------------- numbers

void ReadNumbersOp::begin()
{
    subscribe();
    exchange([this] {
        // Asked again after a silence: the list starts afresh.
        numbers_.clear();
        anyFrame_ = false;
        return engine().Read_numbers();
    });
}

int ReadNumbersOp::frameMs() const { return engine().Direct_mode ? kFrameCableMs : kFrameModemMs; }

void ReadNumbersOp::onNumberFrame(const QList<KeyNumber>& records, bool last)
{
    answered();
    anyFrame_ = true;
    numbers_ += records;
    emit progress(int(numbers_.size()), 0,
                  QStringLiteral("Считано %1").arg(ru::count(numbers_.size(), QStringLiteral("номер"),
                                                             QStringLiteral("номера"), QStringLiteral("номеров"))));
    if (last) {
        finish(Outcome::Done);
        return;
    }
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
        return;
    }
    arm(KeyEngine::Deadline::Op_reply, frameMs(),
        [this] { finish(Outcome::NoAnswer, QStringLiteral("Номера не считаны: ключ не ответил")); });
}

void ReadNumbersOp::onReply(KeyReply reply)
{
    if (reply == KeyReply::ListDone) {
        answered();
        finish(Outcome::Done);
    } else if (reply == KeyReply::WrongPassword && !anyFrame_) {
        answered();
        finish(Outcome::Refused, QStringLiteral("Пароль не верный"));
    }
}

// ---------------------------------------------------------------- configuration

void ReadConfigOp::begin()
{
    subscribe();
    send();
}

void ReadConfigOp::send()
{
    ++attempts_;
    awaiting_ = engine().Read_config();
    if (awaiting_)
        return;
    if (engine().Device_ready)
        finish(Outcome::BadInput);
    else
        finish(Outcome::LinkLost, QStringLiteral("Установите соединение"));
}

void ReadConfigOp::onConfigBlock(const QByteArray& block)
{
    if (!awaiting_)
        return;
    awaiting_ = false;
    block_ = block;
    finish(Outcome::Done);
}

void ReadConfigOp::onReply(KeyReply reply)
{
    if (awaiting_ && reply == KeyReply::WrongPassword) {
        awaiting_ = false;
        finish(Outcome::Refused, QStringLiteral("Пароль не верный"));
    }
}

void ReadConfigOp::onConfigFailed(bool cutShort)
{
    if (!awaiting_)
        return;
    awaiting_ = false;
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
    } else if (attempts_ < 2) {
        log(cutShort ? QStringLiteral("Ответ ключа неполный, команда отправлена еще раз")
                     : QStringLiteral("Ключ не ответил, команда отправлена еще раз"));
        send();
    } else {
        finish(Outcome::NoAnswer, cutShort ? QStringLiteral("Конфигурация не считана: ответ ключа неполный")
                                           : QStringLiteral("Конфигурация не считана: ключ не ответил"));
    }
}

void ReadConfigOp::onCancel()
{
    if (!awaiting_)
        finish(Outcome::Cancelled);
}

}  // namespace ops
