// The bootloader transfer: the bootloader's replies in the analysis pass,
// taking an image file, and sending it block by block, one block per
// acknowledgement, closed by the end marker.

#include "engine/firmware/bootloader_transfer.h"

#include "engine/files/file_io.h"
#include "engine/timeouts.h"
#include "engine/firmware/firmware_packet.h"
#include "engine/values/firmware_image.h"
#include "engine/key_events.h"
#include "engine/serial/chunk.h"
#include "engine/values/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

BootloaderTransfer::BootloaderTransfer(Host& host, KeyEvents& events, Scheduler& scheduler)
    : host_(host), events_(events), bootReply_(scheduler)
{
}

void BootloaderTransfer::Show_page(bool shown)
{
    if (shown) {
        FW_mode = 1;
        return;
    }
    FW_mode = 0;
    Stop_programming(texts::kOtherPageChosen);
}

void BootloaderTransfer::dropImage()
{
    FW_file.reset();
    FW_block = 0;
    FW_size = 0;
    host_.report().controlEnabled(EngineReport::Control::Program, false);
    host_.report().controlEnabled(EngineReport::Control::Open_FW, false);
    host_.report().firmwareFileShown(QString());
}

QString BootloaderTransfer::Use_image(const QString& name)
{
    if (fwTransferring_)
        return {};  // the image of a transfer under way is never swapped
    // A configuration file is small enough to pass for an image; written into
    // the key as its program it would leave the key without one.
    if (QFileInfo(name).suffix().compare(QLatin1String("fcd"), Qt::CaseInsensitive) == 0) {
        logLine(texts::kConfigNotFirmware);
        return texts::kBadFirmwareImage;
    }
    // The new file replaces the chosen one only once it is accepted: a refused
    // choice leaves the earlier file, its size and Program's enabled state as they were.
    // Only a regular file is opened: a FIFO or a device would hold the program.
    QString problem;
    const int fd = files::openRegular(name, &problem);
    auto file = std::make_unique<QFile>();
    if (fd < 0 || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (!events_.claimed({JobFact::ImageUnreadable}))  // else the job that chose it says it
            logLine(texts::kCannotOpenFile);
        if (fd < 0 && files::isSpecial(name))
            logLine(files::message(name, problem));
        return {};
    }
    const qint64 size = file->size();
    if (size <= 0 || size > qint64(firmware::MaxImageSize)) {
        logLine(size <= 0 ? texts::kFirmwareFileEmpty
                          : texts::kFirmwareFileTooBig.arg(firmware::MaxImageSize));
        return texts::kBadFirmwareImage;  // the refused file closes here
    }
    // A backup, a list or a settings file is text, whatever its name.
    if (firmware::looksLikeText(file->read(size))) {
        logLine(texts::kNotFirmwareFile);
        return texts::kBadFirmwareImage;
    }
    FW_file = std::move(file);  // an earlier file closes here
    FW_size = std::uint32_t(size);
    FW_block = 0;
    host_.report().firmwareFileShown(QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()));
    host_.report().controlEnabled(EngineReport::Control::Program, true);
    return {};
}

void BootloaderTransfer::Program(TransferEnd end)
{
    host_.report().controlEnabled(EngineReport::Control::Program, false);
    if (fwTransferring_ || !FW_file || !FW_file->isOpen())
        return;
    host_.report().controlEnabled(EngineReport::Control::Open_FW, false);
    logLine(texts::kProgramming);
    FW_block = 0;
    fwEnd_ = end;
    fwTransferring_ = true;
    Program_data(false);
}

void BootloaderTransfer::Program_data(bool repeat)
{
    using namespace firmware;
    // Acknowledgements outside a transfer (before Program, after the end) are
    // ignored: a block is only ever read from the image of this transfer.
    if (!fwTransferring_)
        return;
    // Every packet waits for its "!" or "@"; the end marker gets no answer.
    auto awaitReply = [this] {
        bootReply_.arm(kBootReplyMs, [this] { Stop_programming(texts::kBootloaderSilent, Image::Keep); });
    };
    if (repeat) {
        if (++fwRepeats_ > MaxBlockRepeats) {
            Stop_refused_block();
            return;
        }
        if (host_.send(FW_packet, PacketSize) != std::int32_t(PacketSize))
            Stop_programming(texts::kPortWriteError);
        else
            awaitReply();
        return;
    }

    // This "!" acknowledged every block sent so far (none before the first).
    const std::uint32_t accepted = std::min(FW_block * std::uint32_t(BlockSize), FW_size);
    fwRepeats_ = 0;
    const std::size_t count = blockLength(FW_block, FW_size);
    if (count > 0) {
        // Read the block at its own offset, exactly the bytes the image still
        // has; a file that shrank or fails to read stops the transfer rather
        // than sending bytes that are not the image.
        std::uint8_t data[BlockSize];
        if (!FW_file || !FW_file->seek(qint64(FW_block) * qint64(BlockSize))
            || FW_file->read(reinterpret_cast<char*>(data), qint64(count)) != qint64(count)) {
            Stop_programming(texts::kFirmwareReadError);
            return;
        }
        buildPacket(FW_packet, FW_block, data, count);
        ++FW_block;
        if (host_.send(FW_packet, PacketSize) != std::int32_t(PacketSize)) {
            Stop_programming(texts::kPortWriteError);
            return;
        }
        host_.report().progress(progress(FW_block, FW_size));
        awaitReply();
        if (accepted > 0)
            emit events_.firmwareProgress(accepted, FW_size);
        return;
    }

    // Every byte has gone out: the end marker, then back to link polling.
    const std::uint32_t size = FW_size;  // the image is dropped below
    FW_packet[0] = EndMarker[0];
    FW_packet[1] = EndMarker[1];
    if (host_.send(FW_packet, 2) != 2) {
        Stop_programming(texts::kPortWriteError);
        return;
    }
    fwTransferring_ = false;
    bootReply_.disarm();
    FW_mode = 0;
    dropImage();
    host_.transferEnded();
    emit events_.firmwareProgress(accepted, size);
    // Nothing answers the end marker: where the key is to confirm it (once it
    // has started, only the key can tell that it came through), the job says
    // how it ended and no box is shown here.
    const bool keyToConfirm = fwEnd_ == TransferEnd::KeyToConfirm;
    // A job that runs the transfer and calls it done says so in its result.
    const bool told = !keyToConfirm && events_.claimed({JobFact::TransferDone});
    if (!told)
        logLine(keyToConfirm ? texts::kEndMarkerSentAwaitingKey : texts::kProgrammingDone);
    emit events_.firmwareDone();
    if (keyToConfirm || told)
        return;
    // This runs inside the analysis pass; a modal box here would run a nested
    // event loop (and nested passes) before the pass has ended. The message
    // goes out once the pass is over.
    host_.messageAfterPass(texts::kProgrammingDone);
}

void BootloaderTransfer::Stop_refused_block()
{
    // The block outstanding is the last one sent; the user counts from 1.
    const std::uint32_t block = FW_block;
    fwTransferring_ = false;
    bootReply_.disarm();
    host_.report().progress(0);
    // The bootloader is still there and answering: the kept image can go
    // again from block 0 with "Обновить", or another one be chosen.
    FW_block = 0;
    host_.report().controlEnabled(EngineReport::Control::Program, true);
    host_.report().controlEnabled(EngineReport::Control::Open_FW, true);
    const QString line = texts::kBootloaderRefusesBlock.arg(block);
    // The job running the transfer ends with the refusal as its result.
    const bool told = events_.claimed({JobFact::BlockRefused});
    if (!told)
        logLine(line);
    emit events_.firmwareBlockRefused(block);
    if (told)
        return;
    // Inside the analysis pass: the box once the pass is over, as at the end.
    host_.messageAfterPass(line);
}

void BootloaderTransfer::Stop_programming(const QString& reason, Image image)
{
    if (!fwTransferring_)
        return;
    fwTransferring_ = false;
    bootReply_.disarm();
    host_.report().progress(0);
    if (image == Image::Drop) {
        dropImage();
    } else {
        // The chosen file stays open and shown; "Обновить" and "Открыть"
        // come back with the bootloader's next "GC", and the transfer then
        // starts again from block 0.
        FW_block = 0;
        host_.report().controlEnabled(EngineReport::Control::Program, false);
        host_.report().controlEnabled(EngineReport::Control::Open_FW, false);
    }
    if (!events_.claimed({JobFact::TransferStopped}))  // else the job's result says it
        logLine(texts::kProgrammingAborted.arg(reason));
    emit events_.firmwareStopped(reason);
}

void BootloaderTransfer::Check_boot_prompt(const Chunk& chunk)
{
    if (chunk.at(0) != '>')
        return;
    // Answered only on the firmware page; a job searching the port learns of
    // it everywhere (a modem's "> " prompt only follows a send command). Not
    // during a transfer: a "<" among the packets would put the bootloader's
    // count of a packet's bytes off for good. A bootloader that restarted
    // stays silent to the packets, and the transfer's wait for its answer
    // stops it; its prompts are answered from then on.
    if (FW_mode && !fwTransferring_)
        host_.sendText("<");
    emit events_.bootPrompt();
}

void BootloaderTransfer::Check_boot_id(const Chunk& chunk)
{
    if (!FW_mode || chunk.at(0) != 'G' || chunk.at(1) != 'C')
        return;
    // A bootloader that introduces itself has started afresh: a transfer under
    // way cannot go on.
    Stop_programming(texts::kBootloaderRestarted);
    host_.report().status(2, texts::kBootloaderFound + QString::number(chunk.at(2)));
    host_.report().controlEnabled(EngineReport::Control::Open_FW, true);
    if (FW_file)
        host_.report().controlEnabled(EngineReport::Control::Program, true);  // an image kept from a stopped transfer
    emit events_.bootloaderFound(chunk.at(2));
}

void BootloaderTransfer::Check_boot_ack(const Chunk& chunk)
{
    if (FW_mode && chunk.at(0) == '!')
        Program_data(false);
}

void BootloaderTransfer::Check_boot_nak(const Chunk& chunk)
{
    if (FW_mode && chunk.at(0) == '@')
        Program_data(true);
}
