// The key's protocol on its own: a command and a form in, the exact writes
// and pauses out, or the refusal; a received chunk in, the key's messages
// out. No engine, no line, no clock.

#include "engine/protocol/key_protocol.h"
#include "support/sample_block.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

using keyproto::Command;
using keyproto::ConfigReply;
using keyproto::Form;
using keyproto::ReplyWord;
using keyproto::Step;

// These declarations let the data tables carry Step, ReplyWord, Form and ConfigReply::Kind in
// their columns through addColumn and QFETCH.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(ReplyWord)
Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(ConfigReply::Kind)

namespace keyproto {
// Shown by a failed comparison.
char* toString(const Step& s)
{
    // QCOMPARE finds this overload by argument-dependent lookup in keyproto and prints each
    // differing Step; text is percent-encoded with space, quote, #, = and + left as they are, so a
    // CR prints as %0D and a 0x1A byte as %1A.
    switch (s.kind) {
    case Step::Kind::Text:
        return QTest::toString("text " + s.data.toPercentEncoding(" \"#=+"));
    case Step::Kind::Binary:
        return QTest::toString("binary " + s.data.toHex(' '));
    case Step::Kind::Pause:
        return QTest::toString("pause " + QByteArray::number(s.ms));
    }
    // Reached only for a kind outside the three handled.
    return QTest::toString("?");
}

char* toString(const ReplyWord& w)
{
    // The reply prints as its integer value, with the sender after it in quotes.
    return QTest::toString(QByteArray::number(int(w.reply)) + " from \"" + w.sender.toUtf8() + '"');
}
}  // namespace keyproto

namespace {
// Bytes of a literal, zero bytes included.
template <std::size_t N>
QByteArray raw(const char (&s)[N])
{
    // N - 1 drops only the literal's closing zero; zeros inside stay, where building from a plain
    // char pointer would stop at the first one. raw("\0\0") gives two bytes.
    return QByteArray(s, qsizetype(N - 1));
}

// A chunk as the framing hands it over: the bytes read, zeros after them.
Chunk chunkOf(const QByteArray& bytes)
{
    Chunk c;
    // received is capped at Chunk::Size, so bytes past the buffer are dropped rather than copied
    // over its end; an empty input gives received 0 and copies nothing.
    c.received = int(qMin<qsizetype>(bytes.size(), Chunk::Size));
    std::memcpy(c.bytes, bytes.constData(), std::size_t(c.received));
    return c;
}

// What the commands take, as a front-end hands it over; a row of a table
// changes one of them by name.
struct Inputs {
    QString password = QStringLiteral("9973");
    QString newPassword = QStringLiteral("4321");
    QString number = QStringLiteral("89121234567");
    QString apartment = QStringLiteral("12");
    // As the operator table holds it: the command puts it in quotes.
    QString apn = QStringLiteral("internet.beeline.ru\",\"beeline\",\"beeline");
    QString keyNumber = QStringLiteral("89127654321");
    QByteArray block = sampleBlock();

    // changes: names and values in turn; "blockSize" cuts or pads the block.
    explicit Inputs(const QStringList& changes = {})
    {
        // fields and names run in the same order: the index of the matched name picks the field,
        // so a new input must go at the same place in both arrays.
        QString* fields[] = {&password, &newPassword, &number, &apartment, &apn, &keyNumber};
        const char* names[] = {"password", "newPassword", "number", "apartment", "apn", "keyNumber"};
        // Names and values pair up; a name left without a value at the end is ignored, and a name
        // not in the list stops the run with qFatal.
        for (qsizetype c = 0; c + 1 < changes.size(); c += 2) {
            const QString& name = changes[c];
            const QString& value = changes[c + 1];
            if (name == QLatin1String("blockSize")) {
                // resize truncates, or pads with 0x5A bytes, to the given length, so "59" leaves
                // the sample block one byte short and "0" empties it.
                block.resize(value.toInt(), '\x5A');
                continue;
            }
            const auto at = std::find_if(std::begin(names), std::end(names),
                                         [&](const char* n) { return name == QLatin1String(n); });
            if (at == std::end(names))
                qFatal("no input %s", qPrintable(name));
            *fields[at - std::begin(names)] = value;
        }
    }
};

Command compose(const QString& command, Form form, const Inputs& in)
{
    // Only the lambda whose name matches is called; an unknown name stops the run with qFatal. The
    // password reaches readConfig through toUInt cut to 16 bits, so "258" becomes 0x0102.
    const std::pair<const char*, std::function<Command()>> commands[] = {
        {"readConfig", [&] { return keyproto::readConfig(form, std::uint16_t(in.password.toUInt())); }},
        {"writeConfig", [&] { return keyproto::writeConfig(form, in.block); }},
        {"changeApn", [&] { return keyproto::changeApn(form, in.password, in.apn, in.keyNumber); }},
        {"changePassword", [&] { return keyproto::changePassword(form, in.password, in.newPassword); }},
        {"addNumber", [&] { return keyproto::addNumber(form, in.password, in.number, in.apartment); }},
        {"deleteNumber", [&] { return keyproto::deleteNumber(form, in.password, in.number); }},
        {"eraseNumbers", [&] { return keyproto::eraseNumbers(form, in.password); }},
        {"readNumbers", [&] { return keyproto::readNumbers(form, in.password); }},
    };
    for (const auto& [name, run] : commands)
        if (command == QLatin1String(name))
            return run();
    qFatal("no command %s", qPrintable(command));
}

// Every reply word the chunk holds, in the order of the reply table.
QList<ReplyWord> replyWordsOf(const Chunk& chunk)
{
    // Asks readReplyWord for each reply from ListDone to ConfigWritten by integer value, so the
    // list follows that order, not the order in the chunk, and holds each reply at most once.
    QList<ReplyWord> found;
    for (int r = int(KeyReply::ListDone); r <= int(KeyReply::ConfigWritten); ++r)
        if (const std::optional<ReplyWord> w = keyproto::readReplyWord(chunk, KeyReply(r)))
            found << *w;
    return found;
}

// The refusal texts the protocol must return, compared character for character with
// Command::refusal.
const QString kTooLong = QStringLiteral("Команда не отправлена: длиннее 99 символов");
const QString kNotEleven = QStringLiteral("Номер должен состоять из 11 цифр");
const QString kNot60 = QStringLiteral("Блок конфигурации должен занимать 60 байт");
}  // namespace

class KeyProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void refusals_data();
    void refusals();
    void replyWords_data();
    void replyWords();
    void configReply_data();
    void configReply();
};

void KeyProtocolTest::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Form>("form");
    QTest::addColumn<QStringList>("inputs");  // names and values changed from the usual ones
    QTest::addColumn<QList<Step>>("steps");
    const Form cable = Form::Cable;
    const Form modem = Form::Modem;
    const QByteArray apn("\"internet.beeline.ru\",\"beeline\",\"beeline\"");
    const QByteArray block = sampleBlock();
    const auto t = [](const QByteArray& b) { return Step::text(b); };
    const auto b = [](const QByteArray& b) { return Step::binary(b); };
    // Each modem row with an AT+CIPSEND line has this 50 ms pause right after it, before the
    // payload.
    const Step prompt = Step::pause(50);

    // clang-format off
    QTest::newRow("cable config read")        << "readConfig" << cable << QStringList{} << QList<Step>{b("CONFR"), b("\xF5\x26")};
    // The count 7 is the five bytes of CONFR plus the two bytes of the password; the configuration
    // commands send binary steps with no CR.
    QTest::newRow("modem config read")        << "readConfig" << modem << QStringList{} << QList<Step>{t("AT+CIPSEND=7\r"), prompt, b("CONFR"), b("\xF5\x26")};
    // 258 is 0x0102: its low byte 0x02 goes first, then 0x01.
    QTest::newRow("password low byte first")  << "readConfig" << cable << QStringList{"password", "258"} << QList<Step>{b("CONFR"), b(raw("\x02\x01"))};
    QTest::newRow("password zero: two zeros") << "readConfig" << modem << QStringList{"password", "0"} << QList<Step>{t("AT+CIPSEND=7\r"), prompt, b("CONFR"), b(raw("\0\0"))};
    QTest::newRow("cable config write")       << "writeConfig" << cable << QStringList{} << QList<Step>{b("CONFW"), b(block)};
    // 65 counts CONFR's five bytes plus the 60-byte block.
    QTest::newRow("modem config write")       << "writeConfig" << modem << QStringList{} << QList<Step>{t("AT+CIPSEND=65\r"), prompt, b("CONFW"), b(block)};
    QTest::newRow("cable APN")                << "changeApn" << cable << QStringList{} << QList<Step>{t("APN 9973 " + apn + "#\r")};
    // The cable APN command ignores the key number, so "12ab" neither appears nor is refused; only
    // the SMS form checks it, as the refusal rows show.
    QTest::newRow("cable APN, no key number needed") << "changeApn" << cable << QStringList{"keyNumber", "12ab"} << QList<Step>{t("APN 9973 " + apn + "#\r")};
    // Through the modem the APN goes by SMS to the key's number in one text write: the AT+CMGS
    // line, the command, then the 0x1A byte and a CR.
    QTest::newRow("modem APN is one SMS write") << "changeApn" << modem << QStringList{} << QList<Step>{t("AT+CMGS=\"89127654321\"\rAPN 9973 " + apn + "#\x1A\r")};
    QTest::newRow("cable password")           << "changePassword" << cable << QStringList{} << QList<Step>{t("CHPASS 9973 4321\r")};
    // changePassword, addNumber and deleteNumber through the modem use AT+CIPSEND with no count,
    // and their text ends with 0x1A before the CR.
    QTest::newRow("modem password")           << "changePassword" << modem << QStringList{} << QList<Step>{t("AT+CIPSEND\r"), prompt, t("CHPASS 9973 4321\x1A\r")};
    // Six letters give six bytes here, so the text is not UTF-8.
    QTest::newRow("Cyrillic new password goes as Windows-1251") << "changePassword" << modem << QStringList{"newPassword", "пароль"}
        << QList<Step>{t("AT+CIPSEND\r"), prompt, t("CHPASS 9973 \xEF\xE0\xF0\xEE\xEB\xFC\x1A\r")};
    // Number and apartment are joined with no space between them: 89121234567 and 12 give
    // 8912123456712.
    QTest::newRow("cable add")                << "addNumber" << cable << QStringList{} << QList<Step>{t("ADD 9973 8912123456712\r")};
    // An empty apartment leaves the bare number.
    QTest::newRow("cable add, no apartment")  << "addNumber" << cable << QStringList{"apartment", ""} << QList<Step>{t("ADD 9973 89121234567\r")};
    // Through the modem neither the password nor any space goes out: ADD is followed straight by
    // number and apartment.
    QTest::newRow("modem add, no password")   << "addNumber" << modem << QStringList{} << QList<Step>{t("AT+CIPSEND\r"), prompt, t("ADD8912123456712\x1A\r")};
    QTest::newRow("cable delete")             << "deleteNumber" << cable << QStringList{} << QList<Step>{t("DEL 9973 89121234567\r")};
    QTest::newRow("modem delete")             << "deleteNumber" << modem << QStringList{} << QList<Step>{t("AT+CIPSEND\r"), prompt, t("DEL89121234567\x1A\r")};
    QTest::newRow("cable erase")              << "eraseNumbers" << cable << QStringList{} << QList<Step>{t("ERASE 9973\r")};
    // An empty password is not refused, and the space after ERASE stays.
    QTest::newRow("cable erase, empty password") << "eraseNumbers" << cable << QStringList{"password", ""} << QList<Step>{t("ERASE \r")};
    // The counted send leaves the final CR out of its count.
    QTest::newRow("modem erase")              << "eraseNumbers" << modem << QStringList{} << QList<Step>{t("AT+CIPSEND=5\r"), prompt, t("ERASE\r")};
    QTest::newRow("cable read")               << "readNumbers" << cable << QStringList{} << QList<Step>{t("READ 9973\r")};
    // The 5 bytes of "READ ", 93 sevens and the CR make exactly 99, the longest accepted; 94
    // sevens are refused in the refusal rows.
    QTest::newRow("cable read, 99 characters fit") << "readNumbers" << cable << QStringList{"password", QString(93, QLatin1Char('7'))}
        << QList<Step>{t("READ " + QByteArray(93, '7') + "\r")};
    QTest::newRow("modem read")               << "readNumbers" << modem << QStringList{} << QList<Step>{t("AT+CIPSEND=4\r"), prompt, t("READ\r")};
    // The modem read sends no password, so even 200 characters pass without a refusal.
    QTest::newRow("modem read, password not sent") << "readNumbers" << modem << QStringList{"password", QString(200, QLatin1Char('7'))}
        << QList<Step>{t("AT+CIPSEND=4\r"), prompt, t("READ\r")};
    // clang-format on
}

void KeyProtocolTest::commands()
{
    QFETCH(QString, command);
    QFETCH(Form, form);
    QFETCH(QStringList, inputs);
    QFETCH(QList<Step>, steps);
    const Inputs in(inputs);
    const Command c = compose(command, form, in);
    // A refusal here fails the row with its text as the message.
    QVERIFY2(!c.refused(), qPrintable(c.refusal));
    QCOMPARE(c.steps, steps);
    // A text command's text is its last write; the configuration commands have none.
    const bool binary = steps.constLast().kind == Step::Kind::Binary;
    QCOMPARE(c.text, binary ? QByteArray() : steps.constLast().data);
}

void KeyProtocolTest::refusals_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Form>("form");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("refusal");
    const Form cable = Form::Cable;
    const Form modem = Form::Modem;
    // clang-format off
    // A ten-digit number and apartment "712" would read as "89121234567" and "12".
    QTest::newRow("add, ten digits")            << "addNumber" << cable << QStringList{"number", "8912123456"} << kNotEleven;
    QTest::newRow("add through the modem, ten digits") << "addNumber" << modem << QStringList{"number", "8912123456"} << kNotEleven;
    QTest::newRow("add, twelve digits")         << "addNumber" << cable << QStringList{"number", "891212345678"} << kNotEleven;
    // "8 912 12345" is 11 characters but only 9 digits, so the check is on digits, not on length.
    QTest::newRow("add, spaces typed")          << "addNumber" << modem << QStringList{"number", "8 912 12345"} << kNotEleven;
    QTest::newRow("delete, a letter")           << "deleteNumber" << cable << QStringList{"number", "8912123456a"} << kNotEleven;
    QTest::newRow("delete through the modem, empty") << "deleteNumber" << modem << QStringList{"number", ""} << kNotEleven;
    // "+7912765432" is 11 characters, but the plus is no digit, so the SMS target number is
    // refused.
    QTest::newRow("APN by SMS, plus sign")      << "changeApn" << modem << QStringList{"keyNumber", "+7912765432"} << kNotEleven;
    // The number is judged before the length.
    QTest::newRow("add, a bad number and a long password")
        << "addNumber" << cable << QStringList{"number", "8912123456", "password", QString(200, QLatin1Char('7'))} << kNotEleven;
    QTest::newRow("config write, 59 bytes")     << "writeConfig" << cable << QStringList{"blockSize", "59"} << kNot60;
    QTest::newRow("config write, 61 bytes")     << "writeConfig" << modem << QStringList{"blockSize", "61"} << kNot60;
    QTest::newRow("config write, empty")        << "writeConfig" << modem << QStringList{"blockSize", "0"} << kNot60;
    // "READ " plus 94 sevens plus the CR makes 100 characters, one past the limit.
    QTest::newRow("cable read, 100 characters") << "readNumbers" << cable << QStringList{"password", QString(94, QLatin1Char('7'))} << kTooLong;
    // "DEL " is 4, then 83 sevens, a space, 11 digits and a CR: 100 in all.
    QTest::newRow("cable delete, long password") << "deleteNumber" << cable << QStringList{"password", QString(83, QLatin1Char('7'))} << kTooLong;
    QTest::newRow("modem SMS, long password")   << "changeApn" << modem << QStringList{"password", QString(60, QLatin1Char('7'))} << kTooLong;
    QTest::newRow("modem password, long new one") << "changePassword" << modem << QStringList{"newPassword", QString(200, QLatin1Char('7'))} << kTooLong;
    // Though the modem add sends no password, the apartment still counts: 100 characters of it
    // exceed the limit on their own.
    QTest::newRow("modem add, long apartment")  << "addNumber" << modem << QStringList{"apartment", QString(100, QLatin1Char('7'))} << kTooLong;
    // clang-format on
}

void KeyProtocolTest::refusals()
{
    QFETCH(QString, command);
    QFETCH(Form, form);
    QFETCH(QStringList, inputs);
    QFETCH(QString, refusal);
    const Inputs in(inputs);
    const Command c = compose(command, form, in);
    QCOMPARE(c.refusal, refusal);
    QVERIFY(c.refused());
    // A refused command must leave both steps and text empty, so nothing can be written for it.
    QVERIFY(c.steps.isEmpty());
    QVERIFY(c.text.isEmpty());
}

void KeyProtocolTest::replyWords_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QList<ReplyWord>>("words");
    const auto w = [](KeyReply r, const QString& sender = {}) { return ReplyWord{r, sender}; };
    // The +CMT header; the rows expect its quoted sender, "+79031234567", to come back as
    // "89031234567".
    const QByteArray sms = "\r\n+CMT: \"+79031234567\",,\"24/05/01,12:00:00+12\"\r\n";
    // clang-format off
    QTest::newRow("nothing")                 << QByteArray("\r\nOK\r\n") << QList<ReplyWord>{};
    QTest::newRow("list end")                << QByteArray("READOK\r\n") << QList<ReplyWord>{w(KeyReply::ListDone)};
    QTest::newRow("second form")             << QByteArray("Nomer Dobavlen\r\n") << QList<ReplyWord>{w(KeyReply::Added)};
    // Both forms of the same reply in one chunk still give Added only once.
    QTest::newRow("both forms, one message") << QByteArray("ADD OK Dobavlen\r\n") << QList<ReplyWord>{w(KeyReply::Added)};
    // The words come out in the reply order, here WrongPassword before Busy, each with an empty
    // sender since the chunk has no +CMT header.
    QTest::newRow("each word its message")   << QByteArray("Not corr\r\nBUSY\r\n") << QList<ReplyWord>{w(KeyReply::WrongPassword), w(KeyReply::Busy)};
    QTest::newRow("every word")
        << QByteArray("READOK Trevoga ADD FULL DEL NOT NUMBER ERASE Not corr CHPASS APN TON_SET DISCON GPRS ser Ne yda BUSY CONFW")
        << QList<ReplyWord>{w(KeyReply::ListDone), w(KeyReply::Alarm), w(KeyReply::Added), w(KeyReply::Full),
                            w(KeyReply::Deleted), w(KeyReply::NotFound), w(KeyReply::Erased), w(KeyReply::WrongPassword),
                            w(KeyReply::PasswordChanged), w(KeyReply::ApnChanged), w(KeyReply::TimeSet), w(KeyReply::Disconnected),
                            w(KeyReply::NoGprs), w(KeyReply::CannotConnect), w(KeyReply::Busy), w(KeyReply::ConfigWritten)};
    QTest::newRow("every second form")
        << QByteArray("Dobavlen svobo Ydalen ne naiden Vse nom New pass New Ton No GPRS")
        << QList<ReplyWord>{w(KeyReply::Added), w(KeyReply::Full), w(KeyReply::Deleted), w(KeyReply::NotFound),
                            w(KeyReply::Erased), w(KeyReply::PasswordChanged), w(KeyReply::TimeSet), w(KeyReply::NoGprs)};
    QTest::newRow("modem noise around")      << QByteArray("\r\nSEND OK\r\n+IPD,6:Ydalen\r\nOK\r\n") << QList<ReplyWord>{w(KeyReply::Deleted)};
    // A word split between two chunks is found in neither half; each chunk is read on its own.
    QTest::newRow("cut, first half")         << QByteArray("\r\n+IPD,8:REA") << QList<ReplyWord>{};
    QTest::newRow("cut, second half")        << QByteArray("DOK\r\n") << QList<ReplyWord>{};
    QTest::newRow("words are case-sensitive") << QByteArray("busy not CORR") << QList<ReplyWord>{};
    // raw keeps the zero byte; the row expects everything after it to go unseen, so BUSY is not
    // found.
    QTest::newRow("a zero byte hides what follows") << raw("\r\n\0BUSY\r\n") << QList<ReplyWord>{};
    QTest::newRow("by SMS, with its sender") << sms + "Trevoga\r\n" << QList<ReplyWord>{w(KeyReply::Alarm, "89031234567")};
    QTest::newRow("sender in the domestic form") << QByteArray("+CMT: \"89031234567\",,\r\nNo GPRS\r\n")
                                             << QList<ReplyWord>{w(KeyReply::NoGprs, "89031234567")};
    // A sender cut off by the chunk's end is returned as far as it got, with the +7 becoming 8:
    // "+790312" gives "890312".
    QTest::newRow("sender cut at the chunk's end") << QByteArray("APN\r\n+CMT: \"+790312")
                                             << QList<ReplyWord>{w(KeyReply::ApnChanged, "890312")};
    // clang-format on
}

void KeyProtocolTest::replyWords()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QList<ReplyWord>, words);
    const Chunk c = chunkOf(chunk);
    QCOMPARE(replyWordsOf(c), words);
    // smsSender is expected to give the first word's sender, or an empty string when the chunk
    // holds no word.
    const QString sender = words.isEmpty() ? QString() : words.constFirst().sender;
    QCOMPARE(keyproto::smsSender(c), sender);
}

void KeyProtocolTest::configReply_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<ConfigReply::Kind>("kind");
    QTest::addColumn<QByteArray>("block");
    const QByteArray block = sampleBlock();
    using K = ConfigReply::Kind;
    // clang-format off
    QTest::newRow("nothing")                  << QByteArray("\r\nOK\r\n") << K::None << QByteArray();
    // The block is the 60 bytes right after CONFR, returned only with a Block reply.
    QTest::newRow("the block")                << "CONFR" + block << K::Block << block;
    QTest::newRow("the block in its segment, noise after")
        << "\r\n+IPD,65:CONFR" + block + "\r\nOK\r\n" << K::Block << block;
    // Zeros after CONFR still count as block bytes; only a zero before the word hides it.
    QTest::newRow("block of zeros")           << "CONFR" + QByteArray(60, '\0') << K::Block << QByteArray(60, '\0');
    // CONFR followed by fewer than 60 bytes gives CutShort, as does the word with nothing after
    // it, while a cut word itself gives None.
    QTest::newRow("one byte short")           << "CONFR" + block.left(59) << K::CutShort << QByteArray();
    QTest::newRow("the word alone")           << QByteArray("\r\n+IPD,5:CONFR") << K::CutShort << QByteArray();
    QTest::newRow("the word cut")             << QByteArray("\r\n+IPD,65:CONF") << K::None << QByteArray();
    QTest::newRow("wrong password")           << QByteArray("\r\n+IPD,8:Not corr\r\n") << K::Refused << QByteArray();
    // When a chunk holds both, the block wins even though the refusal comes first.
    QTest::newRow("a block beats a refusal")  << "Not corr\r\nCONFR" + block << K::Block << block;
    QTest::newRow("a zero byte hides the word") << raw("\0CONFR") + block << K::None << QByteArray();
    // clang-format on
}

void KeyProtocolTest::configReply()
{
    QFETCH(QByteArray, chunk);
    QFETCH(ConfigReply::Kind, kind);
    QFETCH(QByteArray, block);
    const ConfigReply reply = keyproto::readConfigReply(chunkOf(chunk));
    // kind and block are both compared, so every kind but Block must come with an empty block.
    QCOMPARE(reply.kind, kind);
    QCOMPARE(reply.block, block);
}

QTEST_MAIN(KeyProtocolTest)
#include "test_key_protocol.moc"
