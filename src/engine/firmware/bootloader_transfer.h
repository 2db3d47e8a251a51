#pragma once
// BootloaderTransfer: the firmware transfer to the key's bootloader. It takes
// an image file, answers the bootloader's prompt on the firmware page, and
// sends the image block by block, one block per "!" (a "@" asks for the
// packet outstanding again), closed by the end marker. The image, the
// transfer's position, the packet outstanding and the wait for the
// bootloader's answer are its own; what it writes, its log lines, the
// progress bar and the controls go through the Host the engine gives it, and
// what it finds goes out as the engine's events.

#include "engine/engine_report.h"
#include "engine/scheduler.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

struct Chunk;
class KeyEvents;

class BootloaderTransfer {
public:
    // What the transfer needs from the engine around it.
    class Host {
    public:
        virtual ~Host() = default;
        // Writes bytes to the port; returns how many went out.
        virtual std::int32_t send(const void* data, std::int32_t length) = 0;
        // Writes a text, echoed to the log in debug mode as every command is.
        virtual void sendText(const char* text) = 0;
        // Log lines, the progress bar, the status panels and the controls.
        virtual EngineReport& report() = 0;
        // A message box, shown once the analysis pass under way is over.
        virtual void messageAfterPass(const QString& text) = 0;
        // The transfer ended with its end marker: link polling goes on.
        virtual void transferEnded() = 0;
    };

    BootloaderTransfer(Host& host, KeyEvents& events, Scheduler& scheduler);

    // ---------------------------------------------------------------- state
    // A transfer is under way: Program was pressed and it has neither
    // finished nor been stopped.
    bool transferring() const { return fwTransferring_; }
    // The firmware page is shown: the bootloader's words are answered.
    bool firmwarePage() const { return FW_mode != 0; }
    // An image is taken and open for a transfer.
    bool imageOpen() const { return FW_file && FW_file->isOpen(); }
    // The size of the image taken (0 when none).
    std::uint32_t imageSize() const { return FW_size; }
    // The blocks of this transfer sent so far (the next one to send).
    std::uint32_t block() const { return FW_block; }
    // The bootloader's answer to the packet outstanding is awaited.
    bool awaitingReply() const { return bootReply_.armed(); }

    // ---------------------------------------------------------------- the page
    // The firmware page is shown (true) or left (false): leaving it stops a
    // transfer under way and drops its image.
    void Show_page(bool shown);

    // ---------------------------------------------------------------- the transfer
    // Takes an image file for the next transfer. Returns the text of a
    // message box to show when the file is refused for what it holds, else "".
    QString Use_image(const QString& path);
    // How the end of a transfer is told. Claimed: the end marker is the end
    // (the firmware page's log line and box). KeyToConfirm: whoever started
    // it waits for the key's answer before saying it is done; the end marker
    // only logs that it went out.
    enum class TransferEnd { Claimed, KeyToConfirm };
    void Program(TransferEnd end = TransferEnd::Claimed);
    // The next packet on a "!" (repeat false), the packet outstanding again
    // on a "@" (repeat true).
    void Program_data(bool repeat);
    // Ends a transfer under way without the end marker (page left, bootloader
    // restarted or silent, file or port failure): logs why and resets the
    // progress. The image is closed, or kept for a new transfer once the
    // bootloader answers again.
    enum class Image { Drop, Keep };
    void Stop_programming(const QString& reason, Image image = Image::Drop);

    // ---------------------------------------------------------------- the rows of the analysis pass
    void Check_boot_prompt(const Chunk& chunk);           // row 2
    void Check_boot_id(const Chunk& chunk);               // row 3
    void Check_boot_ack(const Chunk& chunk);              // row 4
    void Check_boot_nak(const Chunk& chunk);              // row 5

private:
    friend struct BootloaderTestAccess;  // tests put the transfer at a block or on the page
    void logLine(const QString& text) { host_.report().logLine(text); }
    // Forgets the image and the transfer's position; a new transfer needs a
    // new bootloader answer and a new choice of file.
    void dropImage();
    // The bootloader asked for the packet outstanding more often than it may
    // be sent: the transfer stops, the image stays for "Обновить".
    void Stop_refused_block();

    Host& host_;
    KeyEvents& events_;
    // Every packet waits for its "!" or "@"; the end marker gets no answer.
    Scheduler::Deadline bootReply_;

    std::unique_ptr<QFile> FW_file;         // the open image, or none
    std::uint8_t FW_mode = 0;               // the firmware page is shown
    std::uint32_t FW_block = 0;             // the next block to send
    std::uint32_t FW_size = 0;              // the image's size in bytes
    std::uint8_t FW_packet[131] = {};       // the packet outstanding
    bool fwTransferring_ = false;           // see transferring()
    // How the transfer under way ends; the times the packet outstanding went
    // again at an "@".
    TransferEnd fwEnd_ = TransferEnd::Claimed;
    int fwRepeats_ = 0;

    static_assert(sizeof(FW_packet) == 131);
};
