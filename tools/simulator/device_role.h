#pragma once
// The key on the cable. Its commands arrive as one byte stream: the
// configuration commands are a five-letter word with a fixed number of raw
// bytes after it ("CONFO" alone, "CONFR" and 2 bytes, "CONFW" and 60), every
// other command is a text line ended by CR. Lines that start with "AT" are
// for a modem and are skipped.

#include "device_core.h"
#include "role.h"

namespace sim {

class DeviceRole : public Role {
public:
    explicit DeviceRole(const Options& options);

    void receive(QByteArrayView bytes) override;
    bool operatorCommand(const QString& word) override;

    DeviceCore& device() { return device_; }
    QByteArray stateText() const override { return device_.stateText(); }

    // Bytes that stay unfinished this long are dropped.
    static constexpr int kStaleInputMs = 2000;
    // --stray-prompt: from the lone ">" to the key's word.
    static constexpr int kStrayPromptLeadMs = 200;

private:
    void parse();
    void answer(const DeviceCore::Answers& answers);
    void collectNotes();

    DeviceCore device_;
    QByteArray pending_;
    int staleTimer_ = 0;
    bool strayPromptDue_;  // --stray-prompt, until the first probe is answered
};

// A list frame as the key writes it on the cable: with the header the
// modem would put in front of it.
QByteArray cableFrame(const QByteArray& payload);

} // namespace sim
