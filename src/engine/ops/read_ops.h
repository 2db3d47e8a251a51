#pragma once
// Reading from the key: its whole number list, and its configuration block.

#include "ops/key_operation.h"

#include <QByteArray>
#include <QList>

namespace ops {

// The whole list: the engine acknowledges each frame as the window does; the
// last frame (or "READOK" for an empty list) ends the job. A key that stops
// between frames for longer than the frame wait ends it NoAnswer.
class ReadNumbersOp : public KeyOperation {
    Q_OBJECT
public:
    using KeyOperation::KeyOperation;
    const QList<KeyNumber>& numbers() const { return numbers_; }

protected:
    void begin() override;
    void onReply(KeyReply reply) override;
    void onNumberFrame(const QList<KeyNumber>& records, bool last) override;

private:
    int frameMs() const;
    QList<KeyNumber> numbers_;
    bool anyFrame_ = false;
};

// The 60-byte block. The engine's own wait for the reply applies; a read
// that gets no block (silence, a reply cut short) is asked once more.
class ReadConfigOp : public KeyOperation {
    Q_OBJECT
public:
    using KeyOperation::KeyOperation;
    const QByteArray& block() const { return block_; }

protected:
    void begin() override;
    void onCancel() override;
    void onReply(KeyReply reply) override;
    void onConfigBlock(const QByteArray& block) override;
    void onConfigFailed(bool cutShort) override;

private:
    void send();
    QByteArray block_;
    int attempts_ = 0;
    bool awaiting_ = false;
};

}  // namespace ops
