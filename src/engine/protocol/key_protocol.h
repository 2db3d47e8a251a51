#pragma once
// The key's protocol as values: what a command puts on the line, and what a
// received chunk says. Nothing here touches a port, a clock or the engine;
// the engine checks the link, hands the steps to its transport in order and
// logs, and its analysis rows act on the messages read here.
//
// Each command goes out in one of two forms. On the cable the key gets plain
// texts ending in CR, each carrying the password. Through the modem the same
// request is handed to the modem's data-send command: a counted send
// ("AT+CIPSEND=n\r", a pause, then n bytes and a CR outside the count), an
// open send ("AT+CIPSEND\r", a pause, then the text ended by Ctrl-Z and CR),
// or, for the APN change, an SMS to the key's own number in one write.
// Nothing waits for the modem's prompt: a fixed pause stands in for it.

#include "engine/key_events.h"
#include "engine/serial/chunk.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace keyproto {

// The buffer a command text is composed in: the text and its terminating
// zero, so a text of at most 99 characters.
inline constexpr std::size_t kCommandBufferSize = 100;
// The key's configuration block, as "CONFW" sends it and "CONFR" returns it.
inline constexpr int kConfigBlockSize = 60;

enum class Form { Cable, Modem };

// One step on the line, in order.
struct Step {
    enum class Kind {
        Text,    // a text, shown in the debug echo when that is on
        Binary,  // bytes that may hold zeros, never echoed
        Pause,   // ms of quiet before the next write
    };
    Kind kind = Kind::Text;
    QByteArray data;
    int ms = 0;

    static Step text(const QByteArray& bytes) { return {Kind::Text, bytes, 0}; }
    static Step binary(const QByteArray& bytes) { return {Kind::Binary, bytes, 0}; }
    static Step pause(int ms) { return {Kind::Pause, {}, ms}; }
    friend bool operator==(const Step&, const Step&) = default;
};

// A composed command: its steps, or the reason it must not go out (then it
// has no steps).
struct Command {
    QList<Step> steps;
    QString refusal;
    // The text command as composed (what the command buffer holds): the last
    // write of a text command; empty for the configuration commands.
    QByteArray text;
    bool refused() const { return !refusal.isEmpty(); }
};

// "CONFR" and the password's two bytes, low byte first.
Command readConfig(Form form, std::uint16_t password);
// "CONFW" and the 60 bytes of the block; any other size is refused.
Command writeConfig(Form form, const QByteArray& block);
// apn: the key's new APN as it stands in the operator table. Through the
// modem it goes by SMS to keyNumber, which must be a whole number.
Command changeApn(Form form, const QString& password, const QString& apn, const QString& keyNumber);
Command changePassword(Form form, const QString& password, const QString& newPassword);
// The number and the apartment follow each other with no separator; an
// empty apartment sends the number alone. The number must be whole.
Command addNumber(Form form, const QString& password, const QString& number, const QString& apartment);
Command deleteNumber(Form form, const QString& password, const QString& number);
Command eraseNumbers(Form form, const QString& password);
Command readNumbers(Form form, const QString& password);

// A reply word of the key, with the number of the SMS it came in ("" when it
// came over the connection or the cable).
struct ReplyWord {
    KeyReply reply = KeyReply::ListDone;
    QString sender;
    friend bool operator==(const ReplyWord&, const ReplyWord&) = default;
};

// The word (or its second form) for reply anywhere in the chunk's text, up
// to its first zero byte; nothing when it is absent.
std::optional<ReplyWord> readReplyWord(const Chunk& chunk, KeyReply reply);

// The sender of an SMS the modem passes on ("+CMT: \"+79031234567\",,..."),
// as an 11-digit number from 8, or "" when the chunk holds none.
QString smsSender(const Chunk& chunk);

// The key's answer to "CONFR".
struct ConfigReply {
    enum class Kind {
        None,      // no "CONFR" and no refusal
        Refused,   // no "CONFR", but "Not corr": a wrong password, no block will come
        CutShort,  // "CONFR" with fewer than 60 bytes after it in the chunk
        Block,     // "CONFR" and the 60 bytes after it, zero bytes included
    };
    Kind kind = Kind::None;
    QByteArray block;  // Block only
};
ConfigReply readConfigReply(const Chunk& chunk);

}  // namespace keyproto
