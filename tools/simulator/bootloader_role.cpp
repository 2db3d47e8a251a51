/*
 * Plays a flashing bootloader on the line. It sends ">" every promptIntervalMs until the
 * configurator answers with '<', replies "GC" plus the version byte, then takes fixed-size packets
 * and answers "!" to store one or "@" to refuse it. Two 0xFF bytes end the transfer: the image may
 * be written to a file, and a DeviceRole is started as the application. From then on, time, input
 * and operator commands go to that DeviceRole, and each is followed by adopt on it.
 */
#include "bootloader_role.h"

#include <QFile>

namespace sim {

// Packet layout: block number high byte then low byte (block 258 gives 0x01 0x02), up to BlockSize
// data bytes zero-padded, and a last byte holding the 8-bit wrapping sum of the data (0xF0 + 0x20
// gives 0x10). Padding leaves the sum unchanged, and data past BlockSize is dropped.
QByteArray bootPacket(int block, QByteArrayView data)
{
    QByteArray p(boot::PacketSize, '\0');
    p[0] = char(block >> 8);
    p[1] = char(block & 0xFF);
    std::uint8_t sum = 0;
    for (int i = 0; i < boot::BlockSize && i < data.size(); ++i) {
        p[2 + i] = data[i];
        sum = std::uint8_t(sum + std::uint8_t(data[i]));
    }
    p[boot::PacketSize - 1] = char(sum);
    return p;
}

BootloaderRole::BootloaderRole(const Options& options)
    : options_(options)
    , failLeft_(options.failChecksum)
{
    // The first prompt is due at once, and each prompt re-arms the next.
    after(0, [this] { prompt(); });
}

void BootloaderRole::prompt()
{
    // Once the state leaves Prompting, the next call returns here and the chain of prompts stops.
    if (state_ != State::Prompting)
        return;
    emitBurst(QByteArrayLiteral(">"));
    after(options_.promptIntervalMs, [this] { prompt(); });
}

void BootloaderRole::advanceTo(qint64 ms)
{
    Role::advanceTo(ms);
    if (application_) {
        application_->advanceTo(ms);
        adopt(*application_);
    }
}

// -1 means nothing is due, so take whichever of the two times exists, or the earlier one (own -1
// and app 300 give 300).
qint64 BootloaderRole::nextEventAt() const
{
    const qint64 own = Role::nextEventAt();
    const qint64 app = application_ ? application_->nextEventAt() : -1;
    if (own < 0)
        return app;
    return app < 0 ? own : std::min(own, app);
}

bool BootloaderRole::operatorCommand(const QString& word)
{
    // Before the end marker there is no application, so every operator command is unknown.
    if (!application_)
        return false;
    const bool known = application_->operatorCommand(word);
    adopt(*application_);
    return known;
}

void BootloaderRole::receive(QByteArrayView bytes)
{
    switch (state_) {
    case State::Prompting:
        // Everything but the answer to the prompt (the configurator's probes
        // while it is not on its firmware page) goes unheard.
        if (bytes.contains('<')) {
            state_ = State::Receiving;
            note(QStringLiteral("configurator answered the prompt"));
            emitBurst(QByteArrayLiteral("GC") + char(options_.bootloaderVersion));
        }
        return;
    case State::Receiving:
        pending_.append(bytes);
        parse();
        return;
    case State::Application:
        // The application is brought up to the current time before it hears the bytes.
        application_->advanceTo(now());
        application_->receive(bytes);
        adopt(*application_);
        return;
    }
}

void BootloaderRole::parse()
{
    // New bytes arrived, so the timer for a stalled packet no longer applies.
    cancel(incompleteTimer_);
    incompleteTimer_ = 0;
    while (!pending_.isEmpty() && state_ == State::Receiving) {
        if (expected_ == 0 && pending_.front() == '<') {
            // A late answer to a prompt that was already on its way.
            pending_.remove(0, 1);
            emitBurst(QByteArrayLiteral("GC") + char(options_.bootloaderVersion));
            continue;
        }
        if (std::uint8_t(pending_.front()) == 0xFF) {
            // A lone 0xFF may be the first half of the end marker, so wait for the next byte.
            if (pending_.size() < 2)
                break;
            if (std::uint8_t(pending_[1]) == 0xFF) {
                pending_.remove(0, 2);
                if (options_.loseEndMarker) {
                    // Never heard: the bootloader waits for the next block as before.
                    note(QStringLiteral("end marker lost on the line; still waiting for block %1").arg(expected_));
                    continue;
                }
                finish();
                return;
            }
        }
        // A 0xFF followed by another byte is read as the start of an ordinary packet whose block
        // number has 0xFF as its high byte.
        if (pending_.size() < boot::PacketSize)
            break;
        const QByteArray p = pending_.left(boot::PacketSize);
        pending_.remove(0, boot::PacketSize);
        packet(p);
    }
    if (!pending_.isEmpty() && state_ == State::Receiving) {
        // If no more bytes come within IncompleteMs, the partial packet is dropped and "@" asks
        // for it again.
        incompleteTimer_ = after(boot::IncompleteMs, [this] {
            incompleteTimer_ = 0;
            note(QStringLiteral("packet stopped after %1 bytes, asking again").arg(pending_.size()));
            pending_.clear();
            emitBurst(QByteArrayLiteral("@"));
        });
    }
}

void BootloaderRole::packet(QByteArrayView p)
{
    const int block = std::uint8_t(p[0]) << 8 | std::uint8_t(p[1]);
    std::uint8_t sum = 0;
    for (int i = 2; i < 2 + boot::BlockSize; ++i)
        sum = std::uint8_t(sum + std::uint8_t(p[i]));
    const bool sumOk = sum == std::uint8_t(p[boot::PacketSize - 1]);
    // Injected refusals come before any check, so even a correct packet is refused while failLeft_
    // is above zero.
    if (failLeft_ > 0) {
        --failLeft_;
        note(QStringLiteral("block %1 refused (fault, %2 more to refuse)").arg(block).arg(failLeft_));
        emitBurst(QByteArrayLiteral("@"));
        return;
    }
    if (!sumOk) {
        note(QStringLiteral("block %1: checksum %2, expected %3").arg(block).arg(std::uint8_t(p[boot::PacketSize - 1])).arg(sum));
        emitBurst(QByteArrayLiteral("@"));
        return;
    }
    if (block == options_.refuseBlock) {
        note(QStringLiteral("block %1 refused: its flash page cannot be written").arg(block));
        emitBurst(QByteArrayLiteral("@"));
        return;
    }
    // After block 4 is stored, expected_ is 5, and a repeated block 4 gets "!" without being
    // appended. While expected_ is 0 this never matches.
    if (block == expected_ - 1) {
        // Our "!" was lost and the configurator sent the block again.
        note(QStringLiteral("block %1 again, already stored").arg(block));
        emitBurst(QByteArrayLiteral("!"));
        return;
    }
    if (block != expected_ || block >= boot::MaxBlocks) {
        note(QStringLiteral("block %1 refused, expected %2").arg(block).arg(expected_));
        emitBurst(QByteArrayLiteral("@"));
        return;
    }
    // Each stored block adds BlockSize bytes, so the image size is always expected_ times
    // BlockSize.
    image_.append(p.sliced(2, boot::BlockSize));
    ++expected_;
    note(QStringLiteral("block %1 stored").arg(block));
    emitBurst(QByteArrayLiteral("!"));
}

void BootloaderRole::finish()
{
    note(QStringLiteral("end marker: %1 blocks, %2 bytes received").arg(expected_).arg(image_.size()));
    if (!options_.imageOut.isEmpty()) {
        QFile f(options_.imageOut);
        // A failed write is only noted, and the application starts anyway.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(image_) == image_.size())
            note(QStringLiteral("image written to %1").arg(options_.imageOut));
        else
            note(QStringLiteral("cannot write the image to %1: %2").arg(options_.imageOut, f.errorString()));
    }
    state_ = State::Application;
    // Bytes left after the end marker are discarded, not passed to the application.
    pending_.clear();
    application_ = std::make_unique<DeviceRole>(options_);
    application_->advanceTo(now());
    note(QStringLiteral("application started"));
}

} // namespace sim
