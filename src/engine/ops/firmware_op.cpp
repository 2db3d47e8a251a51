#include "engine/ops/firmware_op.h"

#include "engine/ops/link_ops.h"

#include "engine/values/plural.h"
#include "engine/values/texts.h"

namespace ops {

FirmwareOp::FirmwareOp(KeyEngine& engine, QString imagePath, int searchMs, QObject* parent)
    : KeyOperation(engine, parent), imagePath_(std::move(imagePath)), searchMs_(searchMs)
{
}

void FirmwareOp::begin()
{
    KeySession& s = session();
    if (button_) {
        // Program stays disabled without an image or a bootloader: then
        // nothing goes out, as before.
        if (s.transferring() || !s.imageOpen()) {
            s.program();
            finish(Outcome::BadInput);
            return;
        }
        subscribe();
        s.program();
        return;
    }
    // Subscribed first: a file that does not open is this job's to say.
    subscribe();
    const QString refused = s.useImage(imagePath_);
    if (!refused.isEmpty() || !s.imageOpen()) {
        // The log has said why (an empty or too large file); a file that does
        // not open is the job's own text.
        finish(Outcome::BadInput, refused.isEmpty() ? texts::kCannotOpenFile : refused);
        return;
    }
    // As the window's firmware page: no probe goes out, the bootloader's
    // prompt is answered.
    s.showFirmwarePage(true);
    if (!s.link().portOpen) {
        s.pollOnce();
        if (!s.link().portOpen) {
            finish(Outcome::LinkLost, portProblem(s));
            return;
        }
    }
    arm(Wait::Search, searchMs_, [this] {
        finish(Outcome::NoAnswer, texts::kBootloaderDidNotAnswer.arg(secondsText(searchMs_)));
    });
}

void FirmwareOp::onBootloaderFound(int)
{
    // The button's transfer started at once; a bootloader introducing itself
    // again has stopped it (onFirmwareStopped).
    if (button_ || session().transferring() || endSent_)
        return;
    disarm(Wait::Search);
    if (cancelRequested()) {
        finishHalfway(Outcome::Cancelled, {stoppedText()});
        return;
    }
    session().program(KeySession::TransferEnd::KeyToConfirm);
}

void FirmwareOp::onFirmwareProgress(std::uint32_t accepted, std::uint32_t size)
{
    accepted_ = accepted;
    size_ = size;
    emit progress(int(accepted), int(size),
                  texts::kWrittenOf
                      .arg(ru::count(accepted, texts::kByteOneOrMany, texts::kByteFew, texts::kByteOneOrMany))
                      .arg(size));
}

void FirmwareOp::onFirmwareDone()
{
    endSent_ = true;
    if (button_) {
        finish(Outcome::Done, texts::kProgrammingDone);
        return;
    }
    if (cancelRequested()) {
        endUnconfirmed();
        return;
    }
    // The key starts its program once the end marker has come through; a
    // bootloader that missed it goes on waiting for the next block and never
    // says so.
    arm(Wait::Search, searchMs_, [this] {
        finish(Outcome::NoAnswer, texts::kEndMarkerSentKeySilent.arg(secondsText(searchMs_)));
    });
    // The job probes on its own clock, once a second as the probe job does;
    // the polling the end marker restarted would double every probe.
    session().pausePolling();
    probeForKey();
}

void FirmwareOp::probeForKey()
{
    KeySession& s = session();
    const LinkState link = s.link();
    if (link.answering && !link.viaModem) {
        onIdentified();
        return;
    }
    if (!link.answering)
        s.pollOnce();  // "AT\r" and "CONFO", as every tick of the polling
    arm(Wait::Probe, kProbeEveryMs, [this] { probeForKey(); });
}

void FirmwareOp::onIdentified()
{
    if (endSent_)
        finish(Outcome::Done, texts::kProgrammingDoneKeyAnswers);
}

QString FirmwareOp::stoppedText() const
{
    if (accepted_ == 0)
        return texts::kProgrammingStoppedNothingWritten;
    return texts::kProgrammingStoppedPartial
        .arg(ru::count(accepted_, texts::kByteOneOrMany, texts::kByteFew, texts::kByteOneOrMany))
        .arg(size_);
}

void FirmwareOp::onFirmwareStopped(const QString& reason)
{
    if (cancelRequested() && !button_) {
        finishHalfway(Outcome::Cancelled, {stoppedText()});
        return;
    }
    finish(Outcome::NoAnswer, texts::kProgrammingAborted.arg(reason));
}

void FirmwareOp::onFirmwareBlockRefused(std::uint32_t block)
{
    // The bootloader answers, and refuses: the key said no. How much of the
    // image went in is the stop line; the button's manner says the refusal
    // alone, as the firmware page always has (its progress bar is back at 0).
    const QString refused = texts::kBootloaderRefusesBlock.arg(block);
    if (button_)
        finishHalfway(Outcome::Refused, {refused});
    else
        finishHalfway(Outcome::Refused, {refused, stoppedText()});
}

void FirmwareOp::endUnconfirmed()
{
    // The image and the end marker are out; only the key's answer was still
    // awaited, and a new transfer would find no bootloader to take it.
    Result stopped{Outcome::Cancelled, {texts::kEndMarkerSentKeyNotAwaited}};
    stopped.workOut = true;
    finish(stopped);
}

void FirmwareOp::onCancel()
{
    if (endSent_) {
        endUnconfirmed();
        return;
    }
    if (session().transferring())
        session().stopProgramming(texts::kStoppedOnRequest);
    finishHalfway(Outcome::Cancelled, {stoppedText()});
}

}  // namespace ops
