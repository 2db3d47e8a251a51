#pragma once
// Writing a firmware image through the bootloader on the cable: the image is
// taken first (a file the window would refuse ends the job before the port is
// opened), then the job waits for the bootloader, and the engine's transfer
// sends the image block by block. Nothing answers the end marker, so the job
// is done only once the key, started on its new program, answers the probe.

#include "engine/ops/key_operation.h"
#include "engine/values/texts.h"

namespace ops {

class FirmwareOp : public KeyOperation {
    Q_OBJECT
public:
    // searchMs: how long to wait for the bootloader's "GC", and after the end
    // marker for the key's answer.
    FirmwareOp(KeyEngine& engine, QString imagePath, int searchMs, QObject* parent = nullptr);
    // As the window's "Обновить" on its firmware page: the image chosen there
    // (imagePath is not used) goes at once to the bootloader that page has
    // found; the transfer ends with the end marker, and the engine says how
    // it went in the log and in a box, with no probe for the key after it.
    void asTheProgramButton() { button_ = true; }

protected:
    void begin() override;
    void onCancel() override;
    void onAbort() override { onCancel(); }
    void onBootloaderFound(int version) override;
    void onFirmwareProgress(std::uint32_t accepted, std::uint32_t size) override;
    void onFirmwareDone() override;
    void onFirmwareStopped(const QString& reason) override;
    void onFirmwareBlockRefused(std::uint32_t block) override;
    void onIdentified() override;
    // The bootloader's refusal, a transfer stopped (unless on request), and
    // in the button's manner the end of the transfer, are this job's result:
    // the engine does not log them (onFirmwareBlockRefused, onFirmwareStopped).
    bool tells(const JobFact& fact) const override
    {
        return KeyOperation::tells(fact) || fact.kind == JobFact::BlockRefused ||
               (fact.kind == JobFact::ImageUnreadable && !button_) ||
               (fact.kind == JobFact::TransferDone && button_) ||
               (fact.kind == JobFact::TransferStopped && !(cancelRequested() && !button_));
    }

private:
    // "Программирование остановлено: ..." with how much of the image the
    // bootloader has taken.
    QString stoppedText() const;
    // After the end marker: the window's probe, at once and every second.
    void probeForKey();
    // Stopped after the end marker, before the key answered.
    void endUnconfirmed();

    QString imagePath_;
    int searchMs_;
    std::uint32_t accepted_ = 0;
    std::uint32_t size_ = 0;
    bool endSent_ = false;
    bool button_ = false;
};

}  // namespace ops
