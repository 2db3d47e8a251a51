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
    EngineCore& e = engine();
    const QString refused = e.Use_image(imagePath_);
    if (!refused.isEmpty() || !e.FW_file) {
        // The log has said why (a missing file, an empty or too large one).
        finish(Outcome::BadInput, refused.isEmpty() ? texts::kCannotOpenFile : refused);
        return;
    }
    subscribe();
    // As the window's firmware page: no probe goes out, the bootloader's
    // prompt is answered.
    e.Show_firmware_page(true);
    if (!e.Port_opened) {
        e.Timer_sysTimer();
        if (!e.Port_opened) {
            finish(Outcome::LinkLost, portProblem(e));
            return;
        }
    }
    arm(EngineCore::Deadline::Op_search, searchMs_, [this] {
        finish(Outcome::NoAnswer, texts::kBootloaderDidNotAnswer.arg(secondsText(searchMs_)));
    });
}

void FirmwareOp::onBootloaderFound(int)
{
    if (engine().FW_transferring())
        return;
    disarm(EngineCore::Deadline::Op_search);
    if (cancelRequested()) {
        finishHalfway(Outcome::Cancelled, {stoppedText()});
        return;
    }
    engine().Program();
}

void FirmwareOp::onFirmwareProgress(std::uint32_t sent, std::uint32_t size)
{
    sent_ = sent;
    size_ = size;
    emit progress(int(sent), int(size),
                  texts::kWrittenOf
                      .arg(ru::count(sent, texts::kByteOneOrMany, texts::kByteFew, texts::kByteOneOrMany))
                      .arg(size));
}

QString FirmwareOp::stoppedText() const
{
    if (sent_ == 0)
        return texts::kProgrammingStoppedNothingWritten;
    return texts::kProgrammingStoppedPartial
        .arg(ru::count(sent_, texts::kByteOneOrMany, texts::kByteFew, texts::kByteOneOrMany))
        .arg(size_);
}

void FirmwareOp::onFirmwareStopped(const QString& reason)
{
    if (cancelRequested()) {
        finishHalfway(Outcome::Cancelled, {stoppedText()});
        return;
    }
    finish(Outcome::NoAnswer, texts::kProgrammingAborted.arg(reason));
}

void FirmwareOp::onCancel()
{
    if (engine().FW_transferring())
        engine().Stop_programming(texts::kStoppedOnRequest);
    finishHalfway(Outcome::Cancelled, {stoppedText()});
}

}  // namespace ops
