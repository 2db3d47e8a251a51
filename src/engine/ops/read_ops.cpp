/*
 * Reads the key's number list and its configuration block. Each has a single-read job and a
 * confirming job that repeats it. ReadNumbersOp asks the session for the list, collects frames
 * into numbers_ and re-arms a wait after each frame. ReadConfigOp sends the configuration read and
 * sends it once more after a silence or a short reply. The confirming jobs run a new single read
 * as a child through run() and judge what it returns: a match with the expected value or with an
 * earlier complete read ends Done, otherwise another read starts, up to kMaxReads.
 */
#include "engine/ops/read_ops.h"

#include "engine/values/plural.h"
#include "engine/ops/key_compare.h"
#include "engine/values/texts.h"

namespace ops {

// ---------------------------------------------------------------- numbers

void ReadNumbersOp::begin()
{
    subscribe();
    exchange([this] {
        // Asked again after a silence: the list starts afresh.
        numbers_.clear();
        anyFrame_ = false;
        return session().readNumbers(password());
    });
}

void ReadNumbersOp::onEnding(Outcome outcome)
{
    // A read that ends without its list leaves no frame asked for.
    if (outcome != Outcome::Done)
        session().endListRead();
}

// The wait between frames depends on the link: kFrameModemMs through the modem, kFrameCableMs on
// the cable.
int ReadNumbersOp::frameMs() const { return session().link().viaModem ? kFrameModemMs : kFrameCableMs; }

void ReadNumbersOp::onNumberFrame(const QList<KeyNumber>& records, bool last)
{
    answered();
    anyFrame_ = true;
    numbers_ += records;
    emit numbersArrived(records);
    // The count covers every number gathered so far, not only this frame's records.
    emit progress(int(numbers_.size()), 0,
                  texts::kReadCount.arg(ru::count(numbers_.size(), texts::kNumberOne,
                                                             texts::kNumberFew, texts::kNumberMany)));
    if (last) {
        whole_ = true;
        emit listEnded();
        // Done once the key has said "READOK" too (or kept quiet long
        // enough): what follows the read starts on a quiet line.
        finishWhenLineFree();
        return;
    }
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
        return;
    }
    // Re-armed after each frame that is not the last, so the wait times the gap between frames
    // rather than the whole read.
    arm(Wait::Reply, frameMs(),
        [this] { finish(Outcome::NoAnswer, texts::kNumbersNotReadKeySilent); });
}

void ReadNumbersOp::onNumberListEndless()
{
    answered();
    endless_ = true;
    finish(Outcome::Refused, texts::kNumbersNotReadListEndless);
}

bool ReadNumbersOp::tells(const JobFact& fact) const
{
    // The endless list and a refusal before any frame end the job with their lines.
    return KeyOperation::tells(fact) || fact.kind == JobFact::ListEndless ||
           (fact.kind == JobFact::Reply && fact.reply == KeyReply::WrongPassword && !anyFrame_);
}

void ReadNumbersOp::onReply(KeyReply reply, const QString& /*sender*/)
{
    // Check_reply_word never emits ListDone itself; it comes here only from the list tracker's
    // listEmpty, so this is the end of an empty list.
    if (reply == KeyReply::ListDone) {
        answered();
        whole_ = true;
        emit listEnded();
        finish(Outcome::Done);
    } else if (reply == KeyReply::WrongPassword && !anyFrame_) {
        answered();
        finish(Outcome::Refused, texts::kWrongPassword);
    }
}

// ---------------------------------------------------------------- confirmed list

ConfirmedReadOp::ConfirmedReadOp(KeyEngine& engine, std::optional<QList<KeyNumber>> expected, QObject* parent)
    : CompositeOperation(engine, parent), expected_(std::move(expected))
{
}

void ConfirmedReadOp::begin() { readOnce(); }

void ConfirmedReadOp::readOnce()
{
    ++reads_;
    auto* read = new ReadNumbersOp(facade());
    // The first read shows the plain count; every later read shows the check text over the same
    // count.
    const bool checking = reads_ > 1;
    connect(read, &KeyOperation::progress, this, [this, checking](int done, int total, const QString& text) {
        emit progress(done, total,
                      checking ? texts::kListCheckReadCount
                                     .arg(ru::count(done, texts::kNumberOne, texts::kNumberFew,
                                                    texts::kNumberMany))
                               : text);
    });
    run(read, [this, read](const Result& r) {
        // Only a read that went silent after some frames is repeated here; silence before any
        // frame, a refusal or a cancel ends the whole job. With reads_ already at kMaxReads the
        // NoAnswer is passed up.
        if (r.outcome == Outcome::NoAnswer && read->anyFrame() && reads_ < kMaxReads && !cancelRequested()) {
            log(texts::kListReadShortRereading);
            readOnce();
            return;
        }
        if (r.outcome != Outcome::Done) {
            finish(r.outcome, r.texts);
            return;
        }
        judge(read->numbers());
    });
}

void ConfirmedReadOp::judge(const QList<KeyNumber>& got)
{
    // Agreement means no difference from the expected list, or equality with an earlier complete
    // read. Example: read 1 gives A and is kept, read 2 gives B and is kept, read 3 gives A again
    // and ends Done with reads() equal to 3. Short reads repeated above never enter earlier_.
    if ((expected_ && compareNumbers(got, *expected_).isEmpty()) || earlier_.contains(got)) {
        numbers_ = got;
        finish(Outcome::Done);
        return;
    }
    if (reads_ >= kMaxReads) {
        finish(Outcome::Differs,
               texts::kNumbersNotReadReadsDiffer
                   .arg(ru::count(reads_, texts::kReadOne, texts::kReadFew, texts::kReadMany)));
        return;
    }
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
        return;
    }
    // The message is picked before this read is appended, so the first mismatch asks for a check
    // and later ones report a difference.
    log(earlier_.isEmpty() ? texts::kListRereadToCheck
                           : texts::kListReadsDifferRereading);
    earlier_ << got;
    readOnce();
}

// ---------------------------------------------------------------- configuration

void ReadConfigOp::begin()
{
    subscribe();
    send();
}

void ReadConfigOp::send()
{
    // attempts_ counts sends; the tells() and onConfigFailed() checks allow a second send only
    // after the first.
    ++attempts_;
    awaiting_ = session().readConfig(password());
    if (awaiting_)
        return;
    if (session().link().keyReady)
        finish(Outcome::BadInput);
    else
        finish(Outcome::LinkLost, texts::kConnectFirst);
}

void ReadConfigOp::onConfigBlock(const QByteArray& block)
{
    // Answers that come while no read is outstanding are dropped; clearing awaiting_ before finish
    // stops a second arrival from acting.
    if (!awaiting_)
        return;
    awaiting_ = false;
    block_ = block;
    finish(Outcome::Done);
}

void ReadConfigOp::onReply(KeyReply reply, const QString& /*sender*/)
{
    if (awaiting_ && reply == KeyReply::WrongPassword) {
        awaiting_ = false;
        finish(Outcome::Refused, texts::kWrongPassword);
    }
}

bool ReadConfigOp::tells(const JobFact& fact) const
{
    if (KeyOperation::tells(fact))
        return true;
    if (!awaiting_)
        return false;
    // A refusal ends the read; a read without a block ends it when it was the
    // last try (onConfigFailed), else it goes once more and the line stays.
    if (fact.kind == JobFact::Reply)
        return fact.reply == KeyReply::WrongPassword;
    // Uses the same test as the last-try branch of onConfigFailed, so the fact is claimed exactly
    // when the job ends with it.
    return fact.kind == JobFact::ConfigFailed && !cancelRequested() && (attempts_ >= 2 || sendsOnce());
}

void ReadConfigOp::onConfigFailed(bool cutShort)
{
    if (!awaiting_)
        return;
    awaiting_ = false;
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
    } else if (attempts_ < 2 && !sendsOnce()) {
        log(cutShort ? texts::kKeyReplyIncompleteResent
                     : texts::kKeySilentCommandResent);
        send();
    } else {
        finish(Outcome::NoAnswer, cutShort ? texts::kConfigNotReadReplyIncomplete
                                           : texts::kConfigNotReadKeySilent);
    }
}

void ReadConfigOp::onCancel()
{
    // While a read is outstanding the cancel waits for its outcome: onConfigFailed then ends
    // Cancelled, and a block that arrives still ends Done.
    if (!awaiting_)
        finish(Outcome::Cancelled);
}

// ---------------------------------------------------------------- confirmed configuration

ConfirmedConfigOp::ConfirmedConfigOp(KeyEngine& engine, std::optional<QByteArray> expected, QObject* parent)
    : CompositeOperation(engine, parent), expected_(std::move(expected))
{
}

void ConfirmedConfigOp::begin() { readOnce(); }

void ConfirmedConfigOp::readOnce()
{
    ++reads_;
    auto* read = new ReadConfigOp(facade());
    // Unlike the list, no failure is read again here, because ReadConfigOp has already made its
    // own second send.
    run(read, [this, read](const Result& r) {
        if (r.outcome != Outcome::Done) {
            finish(r.outcome, r.texts);
            return;
        }
        judge(read->block());
    });
}

void ConfirmedConfigOp::judge(const QByteArray& got)
{
    // The comparison is byte for byte over the whole block, with zero bytes included.
    if ((expected_ && got == *expected_) || earlier_.contains(got)) {
        block_ = got;
        finish(Outcome::Done);
        return;
    }
    if (reads_ >= kMaxReads) {
        finish(Outcome::Differs,
               texts::kConfigNotReadReadsDiffer
                   .arg(ru::count(reads_, texts::kReadOne, texts::kReadFew, texts::kReadMany)));
        return;
    }
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
        return;
    }
    log(earlier_.isEmpty() ? texts::kConfigRereadToCheck : texts::kConfigReadsDifferRereading);
    earlier_ << got;
    readOnce();
}

}  // namespace ops
