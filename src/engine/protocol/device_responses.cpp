// The key's answers, as the analysis pass meets them in a received chunk:
// number-list frames (handed to the list-read tracker, see list_read.h), the
// reply words that only write a log line, and the configuration reply.

#include "engine/values/plural.h"
#include "engine/timeouts.h"
#include "engine/engine_core.h"
#include "engine/protocol/number_frame.h"
#include "engine/serial/text_codec.h"
#include "engine/values/texts.h"
#include "engine/values/phone_number.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {
// One row of the reply-word table: the second word is looked for only when
// the first is absent, and the row logs its line once.
struct ReplyWord {
    int row;
    const char* word;
    const char* otherWord;  // or nullptr
    const QString* line;
    KeyReply reply;
};

// clang-format off
constexpr std::array<ReplyWord, 16> kReplyWords{{
    {12, "READOK",     nullptr,     &texts::kNumbersReadDone,      KeyReply::ListDone},
    {14, "Trevoga",    nullptr,     &texts::kAlarmTriggered,       KeyReply::Alarm},
    {15, "ADD",        "Dobavlen",  &texts::kNumberAdded,          KeyReply::Added},
    {16, "FULL",       "svobo",     &texts::kNumberNotAddedFull,   KeyReply::Full},
    {17, "DEL",        "Ydalen",    &texts::kNumberDeleted,        KeyReply::Deleted},
    {18, "NOT NUMBER", "ne naiden", &texts::kNumberNotFound,       KeyReply::NotFound},
    {19, "ERASE",      "Vse nom",   &texts::kNumbersDeleted,       KeyReply::Erased},
    {20, "Not corr",   nullptr,     &texts::kWrongPassword,        KeyReply::WrongPassword},
    {21, "CHPASS",     "New pass",  &texts::kPasswordChanged,      KeyReply::PasswordChanged},
    {22, "APN",        nullptr,     &texts::kApnChanged,           KeyReply::ApnChanged},
    {23, "TON_SET",    "New Ton",   &texts::kTimeChanged,          KeyReply::TimeSet},
    {24, "DISCON",     nullptr,     &texts::kDeviceDisconnected,   KeyReply::Disconnected},
    {25, "GPRS ser",   "No GPRS",   &texts::kNoGprs,               KeyReply::NoGprs},
    {26, "Ne yda",     nullptr,     &texts::kDeviceCannotConnect,  KeyReply::CannotConnect},
    {27, "BUSY",       nullptr,     &texts::kDeviceBusy,           KeyReply::Busy},
    {28, "CONFW",      nullptr,     &texts::kConfigWritten,        KeyReply::ConfigWritten},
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

namespace {
// The sender of an SMS the modem passes on ("+CMT: \"+79031234567\",,..."),
// as an 11-digit number from 8, or "" when the chunk holds none.
QString smsSender(const Chunk& chunk)
{
    const int at = chunk.find("+CMT: \"");
    if (at < 0)
        return {};
    QByteArray number;
    for (int i = at + 7; i < chunk.received && chunk.bytes[i] != '"' && number.size() < 20; ++i)
        number += char(chunk.bytes[i]);
    return phone::normalise(QString::fromLatin1(number)).digits;
}
}  // namespace

void EngineCore::Check_reply_word(const Chunk& chunk, int row)
{
    const auto it = std::find_if(kReplyWords.begin(), kReplyWords.end(),
                                 [row](const ReplyWord& w) { return w.row == row; });
    if (it == kReplyWords.end())
        return;
    if (chunk.contains(it->word) || (it->otherWord && chunk.contains(it->otherWord))) {
        const QString sender = smsSender(chunk);
        // A word the job under way awaits is its answer, shown with its result.
        if (!Events->claimed({JobFact::Reply, it->reply, sender}))
            logLine(*it->line);
        // "READOK" ends a read only as the list-end tracking judges it.
        if (it->reply != KeyReply::ListDone)
            emit Events->replyWord(it->reply, sender);
    }
}

void EngineCore::Check_config_reply(const Chunk& chunk)
{
    const int at = chunk.find("CONFR");
    if (at < 0) {
        // A wrong password: the key refuses the read with "Not corr" (its
        // own row has logged it) and no block will come.
        if (Conf_pending && chunk.contains("Not corr"))
            End_config_read();
        return;
    }
    // The 60 bytes after the word, zero bytes included. A reply cut short (by
    // a pause on the line, by the modem's TCP segments, or by the end of the
    // chunk buffer) is not loaded at all: half a block from the key and half
    // from before would be written back to the key as its settings.
    const int from = at + 5;
    if (chunk.received - from < int(sizeof(Conf_block))) {
        End_config_read(texts::kConfigNotReadReplyIncomplete);
        emit Events->configCutShort();
        return;
    }
    std::memcpy(Conf_block, chunk.bytes + from, sizeof(Conf_block));
    logLine(texts::kConfigRead);
    End_config_read();
    emit Events->configBlock(QByteArray(reinterpret_cast<const char*>(Conf_block), sizeof(Conf_block)));
}

void EngineCore::End_config_read(const QString& line)
{
    Disarm_deadline(Deadline::Config_read);
    Conf_pending = 0;
    // The read's job, when this was its last try, ends with it as its result.
    if (!line.isEmpty() && !Events->claimed({JobFact::ConfigFailed}))
        logLine(line);
}
