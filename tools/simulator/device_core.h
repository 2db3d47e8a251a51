#pragma once
// What the key keeps and how it answers its commands, whatever the way they
// reach it: on the cable, over the modem's TCP connection, or by SMS.
//
// Answers the key gives (each chosen so that the configurator recognises it;
// over the modem they come inside "+IPD" frames, and none of the text
// answers is longer than 11 bytes, so the configurator never mistakes one
// for a broken number-list frame):
//   "CONFO"                     -> "VELTORA\r\n"
//   "CONFR" + password (u16 LE) -> "CONFR" + the 60-byte block, or "Not corr\r\n"
//   "CONFW" + 60-byte block     -> "CONFW\r\n" when the block carries the
//                                  key's password, else "Not corr\r\n"
//   ADD                         -> "ADD\r\n", or "FULL\r\n" when no place is left
//   DEL                         -> "DEL\r\n", or "ne naiden\r\n"
//   ERASE                       -> "ERASE\r\n"
//   CHPASS old new              -> "CHPASS\r\n"
//   APN password "apn"#         -> "APN\r\n"
//   READ                        -> number-list frames, one per "R_OK", the
//                                  last of kind 'E'; "RFAIL" repeats a frame;
//                                  the "R_OK" of the last frame is answered
//                                  "READOK\r\n" (or READOK comes late, or in
//                                  the last frame's burst: Options::readok);
//                                  an empty list answers "READOK\r\n"
//   a wrong password            -> "Not corr\r\n"
// Commands on the cable carry the password as their first word; over the
// modem the add, delete, erase and read commands carry none (the call-in SMS
// carried it).

#include "options.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <random>
#include <utility>

namespace sim {

// A non-empty text of decimal digits only.
bool allDigits(const QByteArray& text);

namespace reply {
inline const QByteArray Ident = QByteArrayLiteral("VELTORA\r\n");
inline const QByteArray Added = QByteArrayLiteral("ADD\r\n");
inline const QByteArray Full = QByteArrayLiteral("FULL\r\n");
inline const QByteArray Deleted = QByteArrayLiteral("DEL\r\n");
inline const QByteArray NotFound = QByteArrayLiteral("ne naiden\r\n");
inline const QByteArray Erased = QByteArrayLiteral("ERASE\r\n");
inline const QByteArray WrongPassword = QByteArrayLiteral("Not corr\r\n");
inline const QByteArray PasswordChanged = QByteArrayLiteral("CHPASS\r\n");
inline const QByteArray ApnChanged = QByteArrayLiteral("APN\r\n");
inline const QByteArray Written = QByteArrayLiteral("CONFW\r\n");
// The end of a list read: the answer to an empty list, and to the
// acknowledgement of the last frame.
inline const QByteArray ListEnd = QByteArrayLiteral("READOK\r\n");
inline const QByteArray Alarm = QByteArrayLiteral("Trevoga\r\n");
// SMS texts the key sends back when it cannot join the modem's server.
inline const QByteArray SmsCannotConnect = QByteArrayLiteral("Ne ydaetsya ustanovit soedinenie");
inline const QByteArray SmsNoGprs = QByteArrayLiteral("No GPRS service");
} // namespace reply

// Layout of a number-list frame's payload: kind byte, records, end marker.
namespace frame {
constexpr int RecordSize = 12;     // 10 digits (zero-padded), apartment u16 high byte first
constexpr int DigitsSize = 10;
constexpr int MaxRecords = 21;     // payload length 12 * 21 + 2 = 254 fits one byte
constexpr char LastKind = 'E';
constexpr char MoreKind = 'N';
constexpr char EndMarker = '@';
} // namespace frame

class DeviceCore {
public:
    struct Number {
        QByteArray digits;         // the number without its first digit, at most 10 digits
        std::uint16_t apartment = 0;
        bool operator==(const Number&) const = default;
    };
    // One answer. List frames on the cable carry the "+IPD,<length>:"
    // header that the modem would put in front of them; the cable role adds it.
    struct Answer {
        QByteArray bytes;
        bool listFrame = false;
        bool withNext = false;   // goes out in one burst with the answer after it
        int delayMs = 0;         // goes out this long after the others
    };
    using Answers = QList<Answer>;
    enum class Via { Cable, Remote };

    explicit DeviceCore(const Options& options);
    // One key of a fleet: its own password, device number and numbers; a
    // full key has no place left for another number.
    DeviceCore(const Options& options, const FleetKey& key);

    Answer identify();
    Answers readConfig(QByteArrayView passwordBytes);   // the 2 bytes after "CONFR"
    Answers writeConfig(QByteArrayView block);          // the 60 bytes after "CONFW"
    // One text command without its line end ("ADD 9973 8916123456712").
    Answers textCommand(QByteArray line, Via via);
    // One TCP payload from the modem: a text command or "CONFR"/"CONFW" with bytes.
    Answers remotePayload(QByteArray payload);
    // The text of an SMS other than the call-in ("APN 9973 \"apn\"#").
    Answers smsCommand(const QByteArray& text);
    Answers alarm();

    // The call-in SMS "ONLINE <password> <address>:<port>".
    struct CallIn {
        bool valid = false;         // the text had that form
        bool passwordOk = false;
        QByteArray address;
        int port = -1;
    };
    CallIn parseCallIn(const QByteArray& text) const;

    std::uint16_t password() const;
    bool passwordMatches(const QByteArray& text) const;
    const QByteArray& block() const { return block_; }
    const QList<Number>& numbers() const { return numbers_; }
    const QByteArray& apn() const { return apn_; }
    // "password N", "block <hex>", "apn <text>", "numbers N" and one line
    // "<digits> <apartment>" per number, in the key's order.
    QByteArray stateText() const;
    bool listTransferActive() const { return frameIndex_ >= 0; }

    // Each number-list frame payload for a list, in order (no header).
    static QList<QByteArray> listFrames(const QList<Number>& numbers);

    QStringList takeNotes() { return std::exchange(notes_, {}); }

private:
    Answers add(const QByteArray& digits);
    Answers remove(const QByteArray& digits);
    Answers erase();
    Answers startList();
    Answers listStart();
    Answers listAck(bool ok);
    Answers changePassword(const QByteArray& oldText, const QByteArray& newText);
    Answers changeApn(const QByteArray& rest);
    Answers currentFrame();
    // A change the key confirms without making it (Options::lieShare).
    bool lies(const char* what);
    void note(const QString& text) { notes_ << text; }

    Options options_;
    QByteArray block_;
    QList<Number> numbers_;
    QByteArray apn_;
    QList<QByteArray> frames_;      // the list transfer under way
    int frameIndex_ = -1;           // frame awaiting its acknowledgement; -1 none
    bool corruptPending_ = false;   // the fault frame has not yet gone out broken
    int configDamaged_ = 0;         // configuration answers sent damaged so far
    std::mt19937 lieRng_;
    QStringList notes_;
};

} // namespace sim
