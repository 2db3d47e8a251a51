#pragma once
// Writing a firmware image through the bootloader on the cable: the image is
// taken first (a file the window would refuse ends the job before the port is
// opened), then the job waits for the bootloader, and the engine's transfer
// sends the image block by block.

#include "engine/ops/key_operation.h"
#include "engine/values/texts.h"

namespace ops {

class FirmwareOp : public KeyOperation {
    Q_OBJECT
public:
    // searchMs: how long to wait for the bootloader's "GC".
    FirmwareOp(KeyEngine& engine, QString imagePath, int searchMs, QObject* parent = nullptr);

protected:
    void begin() override;
    void onCancel() override;
    void onAbort() override { onCancel(); }
    void onBootloaderFound(int version) override;
    void onFirmwareProgress(std::uint32_t sent, std::uint32_t size) override;
    void onFirmwareDone() override { finish(Outcome::Done, texts::kProgrammingDone); }
    void onFirmwareStopped(const QString& reason) override;

private:
    // "Программирование остановлено: ..." with how much of the image went out.
    QString stoppedText() const;

    QString imagePath_;
    int searchMs_;
    std::uint32_t sent_ = 0;
    std::uint32_t size_ = 0;
};

}  // namespace ops
