#pragma once
// The key's bootloader. It prompts with ">" until the configurator answers
// "<", then identifies itself with "GC" and its version byte. Each data
// packet is 131 bytes: the block number (high byte first), 128 image bytes
// and their sum modulo 256. A good packet for the expected block is stored
// and answered "!"; a bad one (checksum, block number, or bytes that stop
// coming) is answered "@" so that the configurator sends it again. The end
// marker 0xFF 0xFF ends the transfer; the key then starts its application
// and answers on the cable like the key itself. Faults on choice: packets
// refused whatever they hold (the first N, or every one of a block whose
// flash page cannot be written), and an end marker lost on the line.

#include "device_role.h"
#include "role.h"

#include <memory>

namespace sim {

namespace boot {
constexpr int BlockSize = 128;
constexpr int PacketSize = 2 + BlockSize + 1;
constexpr int MaxBlocks = 120;        // 15360 bytes of flash for the application
constexpr int IncompleteMs = 1000;    // a packet that stops coming this long is refused
} // namespace boot

class BootloaderRole : public Role {
public:
    explicit BootloaderRole(const Options& options);

    void receive(QByteArrayView bytes) override;
    bool operatorCommand(const QString& word) override;
    void advanceTo(qint64 ms) override;
    qint64 nextEventAt() const override;

    enum class State { Prompting, Receiving, Application };
    State state() const { return state_; }
    // The image received so far: every accepted block, 128 bytes each.
    const QByteArray& image() const { return image_; }
    // "image <size> <hex>" of what was received so far.
    QByteArray stateText() const override
    {
        return "image " + QByteArray::number(image_.size()) + ' ' + image_.toHex() + '\n';
    }

private:
    void prompt();
    void parse();
    void packet(QByteArrayView p);
    void finish();

    Options options_;
    State state_ = State::Prompting;
    QByteArray pending_;
    QByteArray image_;
    int expected_ = 0;
    int failLeft_ = 0;
    int incompleteTimer_ = 0;
    std::unique_ptr<DeviceRole> application_;
};

// A data packet as the configurator builds it.
QByteArray bootPacket(int block, QByteArrayView data);

} // namespace sim
