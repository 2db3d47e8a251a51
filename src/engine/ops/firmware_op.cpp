#include "ops/firmware_op.h"

#include "ops/link_ops.h"

#include "engine/plural.h"

namespace ops {

FirmwareOp::FirmwareOp(KeyEngine& engine, QString imagePath, int searchMs, QObject* parent)
    : KeyOperation(engine, parent), imagePath_(std::move(imagePath)), searchMs_(searchMs)
{
}

void FirmwareOp::begin()
{
    KeyEngine& e = engine();
    const QString refused = e.Use_image(imagePath_);
    if (!refused.isEmpty() || !e.FW_file) {
        // The log has said why (a missing file, an empty or too large one).
        finish(Outcome::BadInput, refused.isEmpty() ? QStringLiteral("Не удается открыть файл") : refused);
        return;
    }
    subscribe();
    // As the window's firmware page: no probe goes out, the bootloader's
    // prompt is answered.
    e.Show_firmware_page(true);
    if (!e.Port_opened) {
        e.Timer_sysTimer();
        if (!e.Port_opened) {
            finish(Outcome::LinkLost, QStringLiteral("Порт %1 занят").arg(e.Port_name));
            return;
        }
    }
    arm(KeyEngine::Deadline::Op_search, searchMs_, [this] {
        finish(Outcome::NoAnswer, QStringLiteral("Загрузчик не ответил за %1").arg(secondsText(searchMs_)));
    });
}

void FirmwareOp::onBootloaderFound(int)
{
    if (engine().FW_transferring())
        return;
    disarm(KeyEngine::Deadline::Op_search);
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
        return;
    }
    engine().Program();
}

void FirmwareOp::onFirmwareProgress(std::uint32_t sent, std::uint32_t size)
{
    emit progress(int(sent), int(size),
                  QStringLiteral("Записано %1 из %2")
                      .arg(ru::count(sent, QStringLiteral("байт"), QStringLiteral("байта"), QStringLiteral("байт")))
                      .arg(size));
}

void FirmwareOp::onFirmwareStopped(const QString& reason)
{
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
        return;
    }
    finish(Outcome::NoAnswer, QStringLiteral("Программирование прервано: %1").arg(reason));
}

void FirmwareOp::onCancel()
{
    if (engine().FW_transferring())
        engine().Stop_programming(QStringLiteral("остановлено по запросу"));
    finish(Outcome::Cancelled);
}

}  // namespace ops
