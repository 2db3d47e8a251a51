#pragma once
// Reading from the key: its whole number list, and its configuration block.

#include "engine/ops/key_operation.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace ops {

// The whole list: the engine acknowledges each frame as the window does; the
// last frame (or "READOK" for an empty list) ends the job Done, and only
// then is the list whole. A "READOK" that belongs to an earlier read ends
// nothing (the engine tells them apart). A key that stops between frames for
// longer than the frame wait ends it NoAnswer; one whose list does not end
// ends it Refused.
class ReadNumbersOp : public KeyOperation {
    Q_OBJECT
public:
    using KeyOperation::KeyOperation;
    const QList<KeyNumber>& numbers() const { return numbers_; }
    // Whether any frame came: a read that stops after one has a live key.
    bool anyFrame() const { return anyFrame_; }
    // The list did not end and was given up: what came of it is no key's list.
    bool endless() const { return endless_; }
    // The list ended whole (listEnded went out), whatever ends the job after.
    bool whole() const { return whole_; }

signals:
    // The numbers of a frame just accepted, in the key's order.
    void numbersArrived(const QList<KeyNumber>& records);
    // The list has ended whole; the job ends Done once the line is free
    // (what is sent meanwhile waits in the engine for that).
    void listEnded();

protected:
    void begin() override;
    void onReply(KeyReply reply, const QString& sender) override;
    bool tells(const JobFact& fact) const override;
    void onNumberFrame(const QList<KeyNumber>& records, bool last) override;
    void onNumberListEndless() override;
    void onEnding(Outcome outcome) override;

private:
    int frameMs() const;
    QList<KeyNumber> numbers_;
    bool anyFrame_ = false;
    bool endless_ = false;
    bool whole_ = false;
};

// The whole list, read until two reads give the same list. A
// number-list frame carries no checksum: a bit flipped on the line that turns
// a digit into another digit, or changes an apartment, passes every check a
// frame allows and would be taken as sent. The same damage in two reads is
// all but impossible, so a list two reads agree on is the key's. With an
// expected list (what a sync or a restore has just written), one read equal
// to it is proof enough. A read that stops after frames have come (a damaged
// last frame taken for one with more to come) is read again like one that
// did not agree. After kMaxReads reads without two agreeing the job ends
// Differs and reports no list.
class ConfirmedReadOp : public CompositeOperation {
    Q_OBJECT
public:
    static constexpr int kMaxReads = 6;
    explicit ConfirmedReadOp(KeyEngine& engine, std::optional<QList<KeyNumber>> expected = std::nullopt,
                             QObject* parent = nullptr);
    // The list, once the job is Done.
    const QList<KeyNumber>& numbers() const { return numbers_; }
    // How many times the list was asked for.
    int reads() const { return reads_; }

protected:
    void begin() override;

private:
    void readOnce();
    void judge(const QList<KeyNumber>& got);

    std::optional<QList<KeyNumber>> expected_;
    QList<QList<KeyNumber>> earlier_;  // the complete reads so far, none agreeing
    QList<KeyNumber> numbers_;
    int reads_ = 0;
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
    void onReply(KeyReply reply, const QString& sender) override;
    bool tells(const JobFact& fact) const override;
    void onConfigBlock(const QByteArray& block) override;
    void onConfigFailed(bool cutShort) override;

private:
    void send();
    QByteArray block_;
    int attempts_ = 0;
    bool awaiting_ = false;
};

// The 60-byte block, read until two reads give the same block. Like a
// number-list frame, the configuration answer carries no checksum: one byte
// damaged on the line would be kept in a file or written back to the key as
// its settings. With an expected block (what a write has just sent), one read
// equal to it is proof enough. After kMaxReads reads without two agreeing
// the job ends Differs and gives no block.
class ConfirmedConfigOp : public CompositeOperation {
    Q_OBJECT
public:
    static constexpr int kMaxReads = 6;
    explicit ConfirmedConfigOp(KeyEngine& engine, std::optional<QByteArray> expected = std::nullopt,
                               QObject* parent = nullptr);
    // The block, once the job is Done.
    const QByteArray& block() const { return block_; }
    // How many times the block was asked for.
    int reads() const { return reads_; }

protected:
    void begin() override;

private:
    void readOnce();
    void judge(const QByteArray& got);

    std::optional<QByteArray> expected_;
    QList<QByteArray> earlier_;  // the reads so far, none agreeing
    QByteArray block_;
    int reads_ = 0;
};

}  // namespace ops
