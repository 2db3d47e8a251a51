// The key's answers, as the analysis pass meets them in a received chunk:
// number-list frames (acknowledged frame by frame), the reply words that
// only write a log line, and the configuration reply.

#include "key_engine.h"
#include "protocol/number_frame.h"
#include "serial/text_codec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr int kPromptPauseMs = 50;

// One row of the reply-word table: the second word is looked for only when
// the first is absent, and the row logs its line once.
struct ReplyWord {
    int row;
    const char* word;
    const char* otherWord;  // or nullptr
    const char16_t* line;
};

// clang-format off
constexpr std::array<ReplyWord, 16> kReplyWords{{
    {12, "READOK",     nullptr,     u"Чтение номеров завершено"},
    {14, "Trevoga",    nullptr,     u"Сработал датчик охраны"},
    {15, "ADD",        "Dobavlen",  u"Номер добавлен"},
    {16, "FULL",       "svobo",     u"Номер не добавлен. Нет свободного места"},
    {17, "DEL",        "Ydalen",    u"Номер удален"},
    {18, "NOT NUMBER", "ne naiden", u"Номер не найден"},
    {19, "ERASE",      "Vse nom",   u"Номера удалены"},
    {20, "Not corr",   nullptr,     u"Пароль не верный"},
    {21, "CHPASS",     "New pass",  u"Пароль изменен"},
    {22, "APN",        nullptr,     u"APN сменен"},
    {23, "TON_SET",    "New Ton",   u"Время работы изменено"},
    {24, "DISCON",     nullptr,     u"Устройство разъединено"},
    {25, "GPRS ser",   "No GPRS",   u"GPRS сервис не доступен"},
    {26, "Ne yda",     nullptr,     u"Устройству не удается установить соединение"},
    {27, "BUSY",       nullptr,     u"Устройство занято"},
    {28, "CONFW",      nullptr,     u"Конфигурация записана"},
}};
// clang-format on
} // namespace

void KeyEngine::Check_number_list(const Chunk& chunk)
{
    // While a configuration read is outstanding its reply, which comes in a
    // "+IPD" frame too, must not be taken for a number-list frame.
    if (Conf_pending || !chunk.contains("+IPD"))
        return;
    const NumberFrame frame = parseNumberFrame(chunk);
    switch (frame.verdict) {
    case NumberFrame::Verdict::None:
        return;
    case NumberFrame::Verdict::Accepted:
        if (frame.last)
            logLine(QStringLiteral("Чтение номеров завершено"));
        for (const NumberRecord& r : frame.records)
            report_.listRow(fromWire(r.number), r.apartment);
        // The acknowledgement goes out in the modem's form in both transports.
        SendStr("AT+CIPSEND=4\r");
        Sleep(kPromptPauseMs);
        SendStr("R_OK\r");
        return;
    case NumberFrame::Verdict::Rejected:
        SendStr("AT+CIPSEND=5\r");
        Sleep(kPromptPauseMs);
        SendStr("RFAIL\r");
        ++Bad_packets;  // wraps from 255 to 0
        report_.badFrames(Bad_packets);
        return;
    }
}

void KeyEngine::Check_reply_word(const Chunk& chunk, int row)
{
    const auto it = std::find_if(kReplyWords.begin(), kReplyWords.end(),
                                 [row](const ReplyWord& w) { return w.row == row; });
    if (it == kReplyWords.end())
        return;
    if (chunk.contains(it->word) || (it->otherWord && chunk.contains(it->otherWord)))
        logLine(QString::fromUtf16(it->line));
}

void KeyEngine::Check_config_reply(const Chunk& chunk)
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
        End_config_read(QStringLiteral("Конфигурация не считана: ответ ключа неполный"));
        return;
    }
    std::memcpy(Conf_block, chunk.bytes + from, sizeof(Conf_block));
    report_.configReceived(Conf_block);
    logLine(QStringLiteral("Конфигурация считана"));
    End_config_read();
}

void KeyEngine::End_config_read(const QString& line)
{
    Disarm_deadline(Deadline::Config_read);
    Conf_pending = 0;
    if (!line.isEmpty())
        logLine(line);
}
