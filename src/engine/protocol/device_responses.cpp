// The key's answers, as the analysis pass meets them in a received chunk:
// number-list frames (handed to the list-read tracker, see list_read.h), the
// reply words that only write a log line, and the configuration reply.

#include "engine/values/plural.h"
#include "engine/timeouts.h"
#include "engine/engine_core.h"
#include "engine/protocol/key_protocol.h"
#include "engine/protocol/number_frame.h"
#include "engine/serial/text_codec.h"
#include "engine/values/texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace {
// One row of the reply-word table: the word it looks for (key_protocol
// knows its spellings) and the line it logs once.
struct ReplyWord {
    int row;
    KeyReply reply;
    const QString* line;
};

// clang-format off
constexpr std::array<ReplyWord, 16> kReplyWords{{
    {12, KeyReply::ListDone,        &texts::kNumbersReadDone},
    {14, KeyReply::Alarm,           &texts::kAlarmTriggered},
    {15, KeyReply::Added,           &texts::kNumberAdded},
    {16, KeyReply::Full,            &texts::kNumberNotAddedFull},
    {17, KeyReply::Deleted,         &texts::kNumberDeleted},
    {18, KeyReply::NotFound,        &texts::kNumberNotFound},
    {19, KeyReply::Erased,          &texts::kNumbersDeleted},
    {20, KeyReply::WrongPassword,   &texts::kWrongPassword},
    {21, KeyReply::PasswordChanged, &texts::kPasswordChanged},
    {22, KeyReply::ApnChanged,      &texts::kApnChanged},
    {23, KeyReply::TimeSet,         &texts::kTimeChanged},
    {24, KeyReply::Disconnected,    &texts::kDeviceDisconnected},
    {25, KeyReply::NoGprs,          &texts::kNoGprs},
    {26, KeyReply::CannotConnect,   &texts::kDeviceCannotConnect},
    {27, KeyReply::Busy,            &texts::kDeviceBusy},
    {28, KeyReply::ConfigWritten,   &texts::kConfigWritten},
}};
// clang-format on
} // namespace

namespace {
class ListHost : public ListReadTracker::Host {
public:
    explicit ListHost(EngineCore& core) : core_(core) {}

    void send(const char* text) override { core_.SendStr(text); }
    void pause(int ms) override { core_.Pause(ms); }
    void log(const QString& line) override { core_.report().logLine(line); }
    bool claimed(const JobFact& fact) const override { return core_.Events->claimed(fact); }
    bool viaCable() const override { return core_.Watcher->directMode(); }
    bool configPending() const override { return core_.Conf_pending != 0; }
    void holdWrites() override { core_.Tx->hold(); }
    void releaseWrites() override { core_.Tx->release(); }
    void dropHeldWrites() override { core_.Tx->dropHeld(); }
    bool writesHeld() const override { return core_.Tx->held(); }
    void whenSent(std::function<void()> action) override { core_.Tx->whenSent(std::move(action)); }
    void afterPass(std::function<void()> action) override { core_.After_pass(std::move(action)); }
    void guard(const std::function<void()>& handler) override { core_.Guard(handler); }
    void numberFrame(const QList<KeyNumber>& records, bool last) override
    {
        emit core_.Events->numberFrame(records, last);
    }
    void frameRejected() override
    {
        ++core_.Bad_packets;  // wraps from 255 to 0
        emit core_.Events->numberFrameRejected(core_.Bad_packets);
    }
    void listEmpty() override { emit core_.Events->replyWord(KeyReply::ListDone, QString()); }
    void listEndless() override { emit core_.Events->numberListEndless(); }

private:
    EngineCore& core_;
};
} // namespace

void EngineCore::wireListRead()
{
    listHost_ = std::make_unique<ListHost>(*this);
    list_ = std::make_unique<ListReadTracker>(*listHost_, *Deadlines);
}

void EngineCore::Check_number_list(const Chunk& chunk) { list_->Check_number_list(chunk); }

void EngineCore::When_line_free(std::function<void()> action) { list_->When_line_free(std::move(action)); }

void EngineCore::End_list_read() { list_->End_list_read(); }

void EngineCore::Check_reply_word(const Chunk& chunk, int row)
{
    const auto it = std::find_if(kReplyWords.begin(), kReplyWords.end(),
                                 [row](const ReplyWord& w) { return w.row == row; });
    if (it == kReplyWords.end())
        return;
    if (const std::optional<keyproto::ReplyWord> word = keyproto::readReplyWord(chunk, it->reply)) {
        // A word the job under way awaits is its answer, shown with its result.
        if (!Events->claimed({JobFact::Reply, word->reply, word->sender}))
            logLine(*it->line);
        // "READOK" ends a read only as the list-end tracking judges it.
        if (word->reply != KeyReply::ListDone)
            emit Events->replyWord(word->reply, word->sender);
    }
}

void EngineCore::Check_config_reply(const Chunk& chunk)
{
    const keyproto::ConfigReply reply = keyproto::readConfigReply(chunk);
    switch (reply.kind) {
    case keyproto::ConfigReply::Kind::None:
        return;
    case keyproto::ConfigReply::Kind::Refused:
        // A wrong password: the key refuses the read with "Not corr" (its
        // own row has logged it) and no block will come.
        if (Conf_pending)
            End_config_read();
        return;
    case keyproto::ConfigReply::Kind::CutShort:
        // Not loaded at all: half a block from the key and half from before
        // would be written back to the key as its settings.
        End_config_read(texts::kConfigNotReadReplyIncomplete);
        emit Events->configCutShort();
        return;
    case keyproto::ConfigReply::Kind::Block:
        std::memcpy(Conf_block, reply.block.constData(), sizeof(Conf_block));
        logLine(texts::kConfigRead);
        End_config_read();
        emit Events->configBlock(reply.block);
        return;
    }
}

void EngineCore::End_config_read(const QString& line)
{
    configWait_->disarm();
    Conf_pending = 0;
    // The read's job, when this was its last try, ends with it as its result.
    if (!line.isEmpty() && !Events->claimed({JobFact::ConfigFailed}))
        logLine(line);
}
