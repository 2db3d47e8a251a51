// The key's command set in both transports, and the key's answers: number-list
// frames, reply words and the configuration reply.

#include "support/engine_fixture.h"
#include "support/sample_block.h"
#include "support/port_watcher_access.h"

#include "engine/values/conf_block.h"
#include "engine/protocol/tx_format.h"
#include "engine/values/phone_number.h"
#include "engine/timeouts.h"

#include <QtTest>

#include <cstring>
#include <stdexcept>

namespace {
// Log lines that many tests expect; kConfigCut is written when a configuration reply is shorter
// than a whole block.
const QString kNotReady = QStringLiteral("Установите соединение");
const QString kListDone = QStringLiteral("Чтение номеров завершено");
const QString kConfigRead = QStringLiteral("Конфигурация считана");
const QString kConfigCut = QStringLiteral("Конфигурация не считана: ответ ключа неполный");
// An acknowledgement is the modem's send command and then the word; the count is the word's length
// without the CR: "R_OK" is 4 and "RFAIL" is 5.
const QList<QByteArray> kAck{"AT+CIPSEND=4\r", "R_OK\r"};
const QList<QByteArray> kReject{"AT+CIPSEND=5\r", "RFAIL\r"};

// Bytes of a literal, zero bytes included.
template <std::size_t N>
QByteArray raw(const char (&s)[N])
{
    // N - 1 drops the literal's closing zero but keeps any zero bytes inside it, which
    // QByteArray(const char*) would stop at.
    return QByteArray(s, qsizetype(N - 1));
}

// One number-list record: up to ten digits (zero-padded) and the apartment, high byte first.
QByteArray record(const QByteArray& digits, quint16 apartment)
{
    // With truncation on, longer digits are cut to ten and shorter ones padded with zero bytes, so
    // each record is 12 bytes; apartment 300 then adds 0x01 and 0x2C.
    QByteArray r = digits.leftJustified(10, '\0', true);
    r += char(apartment >> 8);
    r += char(apartment & 0xFF);
    return r;
}

// A number-list frame as the modem puts it on the line. announced < 0: the
// true payload length.
QByteArray frame(char kind, const QList<QByteArray>& records, char end = '@', int announced = -1)
{
    // The payload is the kind byte, the records and the end marker: one record makes 1 + 12 + 1 =
    // 14 bytes, giving "+IPD,14:". A row can give announced so that the header disagrees with the
    // payload.
    QByteArray payload(1, kind);
    for (const QByteArray& r : records)
        payload += r;
    payload += end;
    return "+IPD," + QByteArray::number(announced < 0 ? payload.size() : announced) + ':' + payload;
}

// An engine whose key can take commands: on the cable, or connected to the
// modem's server; with every input filled.
// The texts the commands take, as a front-end hands them over; every
// connectKey() starts them afresh.
struct CommandTexts {
    QString password = QStringLiteral("9973");
    QString newPassword = QStringLiteral("4321");
    QString number = QStringLiteral("89121234567");
    QString apartment = QStringLiteral("12");
    QString deviceNumber = QStringLiteral("89127654321");
};
// Shared by press and inputText; connectKey resets it, so one row's edits never reach the next.
CommandTexts texts;

void connectKey(EngineFixture& f, bool modem)
{
    // Once the answer is delivered, the checks below require a ready key and a direct mode that
    // matches the transport. Through the modem the key's call is awaited and then reported
    // connected.
    f.openPort();
    f.openPort();
    f.deliver(modem ? QByteArray("AT\r\r\nOK\r\n") : QByteArray("VELTORA\r\n"));
    if (modem) {
        awaitKeyCall(f.core());
        f.deliver("\r\nREMOTE CONNECT\r\n");
    }
    f.openPort();
    QVERIFY(f->Link_state().keyReady);
    QCOMPARE(f->Watcher->directMode(), !modem);
    texts = CommandTexts{};
    f->Set_device_operator(0);  // an operator whose APN carries user and password
    // Drops the connection's writes and log lines, so a test sees only what its own command does.
    f.takeWrites();
    f.takeLog();
}

// The key's list asked for: frames are taken only for a read. What the
// request wrote and logged is set aside.
void askList(EngineFixture& f)
{
    f.guard([&] { f->Read_numbers(texts.password); });
    // Lets the request's held-back write leave before it is discarded.
    f.passPauses();
    f.takeWrites();
    f.takeLog();
}

// Starts an operation by its name, under the engine's error display, as a
// front-end does, with the texts as they stand. The configuration write
// sends the engine's block as it stands.
void press(EngineFixture& f, const QString& operation)
{
    // The lambdas reach the texts by reference, so a text changed through inputText after
    // connectKey is what the command takes.
    const CommandTexts& t = texts;
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"Read_config", [&] { f->Read_config(t.password); }},
        {"Write_config",
         [&] { f->Write_config(QByteArray(reinterpret_cast<const char*>(f->Conf_block), sizeof(f->Conf_block))); }},
        {"Send_APN", [&] { f->Send_APN(t.password, t.deviceNumber); }},
        {"Change_password", [&] { f->Change_password(t.password, t.newPassword); }},
        {"Add_number", [&] { f->Add_number(t.password, t.number, t.apartment); }},
        {"Delete_number", [&] { f->Delete_number(t.password, t.number); }},
        {"Erase_numbers", [&] { f->Erase_numbers(t.password); }},
        {"Read_numbers", [&] { f->Read_numbers(t.password); }},
    };
    // The matching operation runs under guard, so an error it raises lands in report().errors; an
    // unknown name fails the test.
    for (const auto& [name, run] : operations)
        if (operation == QLatin1String(name))
            return f.guard(run);
    QFAIL(qPrintable(QStringLiteral("no operation ") + operation));
}

// One of the texts the commands take, by its name.
QString& inputText(const QString& name)
{
    CommandTexts& in = texts;
    // The returned reference lets a row overwrite one text before press; an unknown name aborts
    // the whole run through qFatal.
    if (name == QLatin1String("password"))
        return in.password;
    if (name == QLatin1String("newPassword"))
        return in.newPassword;
    if (name == QLatin1String("number"))
        return in.number;
    if (name == QLatin1String("apartment"))
        return in.apartment;
    if (name == QLatin1String("deviceNumber"))
        return in.deviceNumber;
    qFatal("no input %s", qPrintable(name));
}

QStringList listRows(EngineFixture& f) { return f.report().rows; }

Chunk chunkOf(const QByteArray& bytes)
{
    Chunk c;
    // Copies at most Chunk::Size bytes, so longer input is cut.
    std::memcpy(c.bytes, bytes.constData(), std::size_t(qMin<qsizetype>(bytes.size(), Chunk::Size)));
    return c;
}
} // namespace

class ProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void commandsWaitForTheConnection_data();
    void commandsWaitForTheConnection();
    void configurationWrite_data();
    void configurationWrite();
    void configurationWriteSendsTheBlockGiven();
    void configurationReadPassword_data();
    void configurationReadPassword();
    void boxTextsAreSentAsTheyStand_data();
    void boxTextsAreSentAsTheyStand();
    void numbersMustHaveElevenDigits_data();
    void numbersMustHaveElevenDigits();
    void textThatDoesNotFitIsNotSent_data();
    void textThatDoesNotFitIsNotSent();
    void formatIsBounded();
    void eraseLeavesTheListToTheReply();
    void numberFrames_data();
    void numberFrames();
    void framesAreJudgedOneByOne();
    void rejectedCountWrapsAndRestarts();
    void replyWords_data();
    void replyWords();
    void rowsOutsideTheWordTableDoNothing();
    void configurationReply_data();
    void configurationReply();
    void configurationReplyCountsTheBytesRead();
    void refusedConfigurationReadEndsTheWait();
    void configurationReadWaitsForItsReply_data();
    void configurationReadWaitsForItsReply();
};

void ProtocolTest::commands_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<int>>("gaps");  // ms from each write to the next
    QTest::addColumn<QString>("progress");
    const QByteArray apn("\"internet.beeline.ru\",\"beeline\",\"beeline\"");
    const QString cfgRead = QStringLiteral("Идет чтение конфигурации. Ждите...");
    const QString apnLine = QStringLiteral("Идет смена APN. Ждите...");
    const QString passLine = QStringLiteral("Идет смена пароля. Ждите...");
    const QString addLine = QStringLiteral("Идет добавление номера. Ждите...");
    const QString delLine = QStringLiteral("Идет удаление номера. Ждите...");
    const QString eraseLine = QStringLiteral("Идет стирание номеров. Ждите...");
    const QString readLine = QStringLiteral("Идет чтение номеров. Ждите...");
    const QList<int> none;
    const QList<int> together{0};        // two writes back to back
    const QList<int> pause{50};          // the modem's send command, its prompt's pause, the payload
    // The modem's configuration read: the send command, a 50 ms pause, then "CONFR" and the
    // password bytes back to back.
    const QList<int> pauseThenTwo{50, 0};

    // The password goes as two bytes, low byte first: 9973 is 0x26F5, sent as F5 26.
    QTest::newRow("direct config read") << false << "Read_config" << QList<QByteArray>{"CONFR", "\xF5\x26"} << together << cfgRead;
    QTest::newRow("direct APN") << false << "Send_APN" << QList<QByteArray>{"APN 9973 " + apn + "#\r"} << none << apnLine;
    QTest::newRow("direct password") << false << "Change_password" << QList<QByteArray>{"CHPASS 9973 4321\r"} << none << passLine;
    // The number and the apartment are joined with no blank: 89121234567 followed by 12.
    QTest::newRow("direct add") << false << "Add_number" << QList<QByteArray>{"ADD 9973 8912123456712\r"} << none << addLine;
    QTest::newRow("direct delete") << false << "Delete_number" << QList<QByteArray>{"DEL 9973 89121234567\r"} << none << delLine;
    QTest::newRow("direct erase") << false << "Erase_numbers" << QList<QByteArray>{"ERASE 9973\r"} << none << eraseLine;
    QTest::newRow("direct read") << false << "Read_numbers" << QList<QByteArray>{"READ 9973\r"} << none << readLine;

    // The send count is 7: "CONFR" is 5 bytes and the password 2.
    QTest::newRow("modem config read") << true << "Read_config" << QList<QByteArray>{"AT+CIPSEND=7\r", "CONFR", "\xF5\x26"} << pauseThenTwo << cfgRead;
    // The APN goes as one SMS write: AT+CMGS with the key's number, then the command text ending
    // in 0x1A and a CR.
    QTest::newRow("modem APN is one SMS write")
        << true << "Send_APN" << QList<QByteArray>{"AT+CMGS=\"89127654321\"\rAPN 9973 " + apn + "#\x1A\r"} << none << apnLine;
    // These modem commands use a send command with no count and end their text with 0x1A and a CR;
    // add and delete carry neither password nor blanks.
    QTest::newRow("modem password") << true << "Change_password" << QList<QByteArray>{"AT+CIPSEND\r", "CHPASS 9973 4321\x1A\r"} << pause << passLine;
    QTest::newRow("modem add") << true << "Add_number" << QList<QByteArray>{"AT+CIPSEND\r", "ADD8912123456712\x1A\r"} << pause << addLine;
    QTest::newRow("modem delete") << true << "Delete_number" << QList<QByteArray>{"AT+CIPSEND\r", "DEL89121234567\x1A\r"} << pause << delLine;
    // Erase and read carry a count, "ERASE" being 5 and "READ" 4 bytes, and no password.
    QTest::newRow("modem erase") << true << "Erase_numbers" << QList<QByteArray>{"AT+CIPSEND=5\r", "ERASE\r"} << pause << eraseLine;
    QTest::newRow("modem read") << true << "Read_numbers" << QList<QByteArray>{"AT+CIPSEND=4\r", "READ\r"} << pause << readLine;
}

void ProtocolTest::commands()
{
    QFETCH(bool, modem);
    QFETCH(QString, operation);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<int>, gaps);
    QFETCH(QString, progress);
    EngineFixture f;
    connectKey(f, modem);
    // The clock is set so the first write's time can be checked as the moment of the press.
    f.clockMs = 1000;
    press(f, operation);
    // What a pause holds back leaves only once the clock has passed it.
    const QList<EngineFixture::TimedWrite> atOnce = f.takeTimedWrites();
    // Where a 50 ms pause follows, only the send command leaves at once; the rest waits for
    // passPauses.
    QCOMPARE(EngineFixture::bytesOf(atOnce), gaps.startsWith(50) ? writes.mid(0, 1) : writes);
    f.passPauses();
    // The gaps of all the writes together must match the row's.
    const QList<EngineFixture::TimedWrite> sent = atOnce + f.takeTimedWrites();
    QCOMPARE(EngineFixture::bytesOf(sent), writes);
    QCOMPARE(EngineFixture::gapsOf(sent), gaps);
    QCOMPARE(sent.constFirst().atMs, qint64(1000));
    QCOMPARE(f.takeLog(), QStringList{progress});
    QVERIFY(f.report().errors.isEmpty());
    // The text commands leave their text in Tx_text; the configuration commands do not use it.
    if (operation != QLatin1String("Read_config"))
        QCOMPARE(QByteArray(f->Tx_text), writes.constLast());
}

void ProtocolTest::boxTextsAreSentAsTheyStand_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("sent");  // the command's last write
    // An empty apartment leaves the number alone before the CR.
    QTest::newRow("empty apartment") << false << "Add_number" << "apartment" << "" << QByteArray("ADD 9973 89121234567\r");
    // Each of the password's letters goes out as the single byte given in the row.
    QTest::newRow("Cyrillic password") << false << "Delete_number" << "password" << "пар1"
                                       << QByteArray("DEL \xEF\xE0\xF0" "1 89121234567\r");
    QTest::newRow("Cyrillic new password through the modem")
        << true << "Change_password" << "newPassword" << "пароль" << QByteArray("CHPASS 9973 \xEF\xE0\xF0\xEE\xEB\xFC\x1A\r");
    // An empty password still keeps the blank before the CR.
    QTest::newRow("empty password") << false << "Erase_numbers" << "password" << "" << QByteArray("ERASE \r");
    // On the cable the APN command does not carry the key's number, so letters in it are not
    // judged.
    QTest::newRow("on the cable the APN does not need the key's number")
        << false << "Send_APN" << "deviceNumber" << "12ab" << QByteArray("APN 9973 \"internet.beeline.ru\",\"beeline\",\"beeline\"#\r");
}

void ProtocolTest::boxTextsAreSentAsTheyStand()
{
    QFETCH(bool, modem);
    QFETCH(QString, operation);
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(QByteArray, sent);
    EngineFixture f;
    connectKey(f, modem);
    // Only the named text changes; the others keep their defaults.
    inputText(input) = text;
    press(f, operation);
    f.passPauses();
    const QList<QByteArray> writes = f.takeWrites();
    QVERIFY(!writes.isEmpty());
    QCOMPARE(writes.constLast(), sent);
    // Tx_text holds exactly the last write.
    QCOMPARE(QByteArray(f->Tx_text), sent);
    QVERIFY(f.report().errors.isEmpty());
}

void ProtocolTest::numbersMustHaveElevenDigits_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("apartment");
    // A ten-digit number and apartment "712" would read as "89121234567" and "12".
    QTest::newRow("add, ten digits and a three-digit apartment") << false << "Add_number" << "number" << "8912123456" << "712";
    QTest::newRow("add through the modem, ten digits") << true << "Add_number" << "number" << "8912123456" << "712";
    QTest::newRow("add, twelve digits") << false << "Add_number" << "number" << "891212345678" << "1";
    QTest::newRow("add, a letter") << false << "Add_number" << "number" << "8912123456a" << "1";
    // Eleven characters, but the spaces are not digits.
    QTest::newRow("add, spaces typed") << true << "Add_number" << "number" << "8 912 12345" << "1";
    QTest::newRow("add, empty") << false << "Add_number" << "number" << "" << "1";
    QTest::newRow("delete, ten digits") << false << "Delete_number" << "number" << "8912123456" << "";
    QTest::newRow("delete through the modem, empty") << true << "Delete_number" << "number" << "" << "";
    // A letter that looks like a digit is refused.
    QTest::newRow("delete, Cyrillic digit-like letter") << true << "Delete_number" << "number" << "8912123456З" << "";
    QTest::newRow("APN by SMS, ten digits") << true << "Send_APN" << "deviceNumber" << "8912765432" << "";
    // A leading plus sign is refused too.
    QTest::newRow("APN by SMS, plus sign") << true << "Send_APN" << "deviceNumber" << "+7912765432" << "";
}

void ProtocolTest::numbersMustHaveElevenDigits()
{
    QFETCH(bool, modem);
    QFETCH(QString, operation);
    QFETCH(QString, input);
    QFETCH(QString, number);
    QFETCH(QString, apartment);
    // The wrong-length text is the only line logged for each row.
    const QString wrong = phone::problemText(phone::Problem::WrongLength);
    EngineFixture f;
    connectKey(f, modem);
    inputText(input) = number;
    if (!apartment.isEmpty())
        texts.apartment = apartment;
    press(f, operation);
    // A refused number leaves nothing on the line and the sender idle.
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(f->Tx->idle());
    QCOMPARE(f.takeLog(), QStringList{wrong});
    QVERIFY(f.report().errors.isEmpty());
    // Not connected, that is said first, and only that.
    PortWatcherTestAccess::setDeviceReady(*f->Watcher, false);
    press(f, operation);
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Установите соединение")});
}

void ProtocolTest::commandsWaitForTheConnection_data()
{
    QTest::addColumn<QString>("operation");
    for (const char* c : {"Read_config", "Write_config", "Send_APN", "Change_password", "Add_number", "Delete_number",
                          "Erase_numbers", "Read_numbers"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

void ProtocolTest::commandsWaitForTheConnection()
{
    QFETCH(QString, operation);
    // Each operation is tried on the cable and through the modem.
    for (bool modem : {false, true}) {
        EngineFixture f;
        connectKey(f, modem);
        // One accepted and one rejected frame of a read before the link goes.
        f.guard([&] { f->Read_numbers(texts.password); });
        f.passPauses();
        // One accepted frame and then one ending in '#' leave Bad_packets at 1 before the link
        // goes.
        f.deliver(frame('N', {record("9121234567", 300)}));
        f.passPauses();
        f.deliver(frame('N', {record("9121234567", 300)}, '#'));
        // Through the modem a frame that does not end in its marker may be
        // the first piece of one cut by the network: it is judged once its
        // rest has not come.
        f.advance(kFramePieceMs);
        PortWatcherTestAccess::setDeviceReady(*f->Watcher, false);
        // Conf_pending starts at zero, so a refused Read_config must leave it there.
        f->Conf_pending = 0;
        f.takeWrites();
        f.takeLog();

        press(f, operation);
        // Without a ready key nothing is written, the sender stays idle and only the not-ready
        // line is logged.
        QVERIFY(f.takeWrites().isEmpty());
        QVERIFY(f->Tx->idle());
        QCOMPARE(f.takeLog(), QStringList{kNotReady});
        QCOMPARE(f->Conf_pending, std::uint8_t(0));
        const bool read = operation == QLatin1String("Read_numbers");
        // The number-list read starts its count of rejected frames afresh
        // even so; the rows shown are the front-end's to clear.
        QCOMPARE(f->Bad_packets, std::uint8_t(read ? 0 : 1));
    }
}

void ProtocolTest::configurationWrite_data()
{
    QTest::addColumn<bool>("modem");
    QTest::newRow("direct") << false;
    QTest::newRow("modem") << true;
}

void ProtocolTest::configurationWrite()
{
    QFETCH(bool, modem);
    EngineFixture f;
    connectKey(f, modem);
    const QByteArray before = sampleBlock();
    // The 60-byte sample goes into the engine's block before the write.
    std::memcpy(f->Conf_block, before.constData(), 60);
    press(f, QStringLiteral("Write_config"));
    f.passPauses();
    // The block goes out as the form left it, whole, zero bytes included.
    const QByteArray block(reinterpret_cast<const char*>(f->Conf_block), 60);
    // "CONFW" and the block go as two writes; through the modem the send command comes first, with
    // 65 = 5 + 60, as the length check below confirms.
    QList<QByteArray> expected{"CONFW", block};
    if (modem)
        expected.prepend("AT+CIPSEND=65\r");
    const QList<EngineFixture::TimedWrite> timed = f.takeTimedWrites();
    const QList<QByteArray> writes = EngineFixture::bytesOf(timed);
    QCOMPARE(writes, expected);
    QCOMPARE(writes.constLast().size() + writes.at(writes.size() - 2).size(), 65);
    // A 50 ms pause follows the modem's send command; the two payload writes leave together.
    QCOMPARE(EngineFixture::gapsOf(timed), modem ? (QList<int>{50, 0}) : QList<int>{0});
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Идет запись конфигурации. Ждите...")});
}

void ProtocolTest::configurationWriteSendsTheBlockGiven()
{
    EngineFixture f;
    connectKey(f, true);
    // The block handed over is what goes out, and becomes the engine's.
    QByteArray block(60, '\0');
    // One nonzero byte at offset 20 shows that the block handed over, not the engine's old one,
    // reaches both the line and Conf_block.
    block[20] = '\x7E';
    f.guard([&] { f->Write_config(block); });
    f.passPauses();
    const QList<QByteArray> writes = f.takeWrites();
    // The send command, "CONFW" and the block.
    QCOMPARE(writes.size(), 3);
    QCOMPARE(writes[2], block);
    QCOMPARE(f->Conf_block[20], std::uint8_t(0x7E));
    // A block of another size: said, and nothing on the line (not even the
    // modem's send command).
    f.takeLog();
    // A 59-byte block is refused before any write.
    f.guard([&] { f->Write_config(QByteArray(59, '\0')); });
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(f->Tx->idle());
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Блок конфигурации должен занимать 60 байт")});
}

void ProtocolTest::configurationReadPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("sent");  // the two password bytes; empty: nothing sent
    QTest::addColumn<QString>("error");
    // 70000 is 0x11170; its low 16 bits 0x1170 go out as 70 11.
    QTest::newRow("low 16 bits, low byte first") << "70000" << QByteArray("\x70\x11") << "";
    // -2 is 0xFFFE in 16 bits, sent as FE FF.
    QTest::newRow("negative: two's complement") << "-2" << QByteArray("\xFE\xFF") << "";
    // raw keeps both zero bytes, which QByteArray("\0\0") would lose.
    QTest::newRow("zero") << "0" << raw("\0\0") << "";
    // A password that does not parse raises the quoted error under guard, and nothing is written.
    QTest::newRow("not a number") << "12a4" << QByteArray() << "'12a4' is not a valid integer value";
    QTest::newRow("empty") << "" << QByteArray() << "'' is not a valid integer value";
}

void ProtocolTest::configurationReadPassword()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, sent);
    QFETCH(QString, error);
    EngineFixture f;
    connectKey(f, false);
    texts.password = password;
    press(f, QStringLiteral("Read_config"));
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Идет чтение конфигурации. Ждите...")});
    // Only a read that went out is waited for.
    QCOMPARE(f->Config_wait().armed(), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(f.takeWrites(), (QList<QByteArray>{"CONFR", sent}));
        // Conf_pending 1 marks the read as outstanding.
        QCOMPARE(f->Conf_pending, std::uint8_t(1));
        QVERIFY(f.report().errors.isEmpty());
    } else {
        QVERIFY(f.takeWrites().isEmpty());
        QCOMPARE(f->Conf_pending, std::uint8_t(0));
        QCOMPARE(f.report().errors, QStringList{error});
    }
}

void ProtocolTest::textThatDoesNotFitIsNotSent_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("sent");
    // "DEL ", the password, a blank, the 11-digit number, CR: 17 + password characters.
    QTest::newRow("direct delete, 99 characters") << false << "Delete_number" << "password" << 82 << true;
    // 83 characters make 100, one past the limit.
    QTest::newRow("direct delete, 100 characters") << false << "Delete_number" << "password" << 83 << false;
    QTest::newRow("modem SMS with a long password") << true << "Send_APN" << "password" << 60 << false;
    // A 200-character new password is refused before the modem's send command is written.
    QTest::newRow("modem password: no send command either") << true << "Change_password" << "newPassword" << 200 << false;
    QTest::newRow("modem add") << true << "Add_number" << "apartment" << 100 << false;
    // "READ " plus 95 characters and a CR makes 101.
    QTest::newRow("direct read") << false << "Read_numbers" << "password" << 95 << false;
}

void ProtocolTest::textThatDoesNotFitIsNotSent()
{
    QFETCH(bool, modem);
    QFETCH(QString, operation);
    QFETCH(QString, input);
    QFETCH(int, length);
    QFETCH(bool, sent);
    EngineFixture f;
    connectKey(f, modem);
    // Tx_text is filled with 99 'x' and a closing zero so that a refused command can be seen to
    // leave it untouched.
    std::memset(f->Tx_text, 'x', sizeof(f->Tx_text) - 1);
    f->Tx_text[sizeof(f->Tx_text) - 1] = '\0';
    // Texts longer than a box takes by typing reach the command too.
    inputText(input) = QString(length, QLatin1Char('7'));
    press(f, operation);
    const QList<QByteArray> writes = f.takeWrites();
    const QStringList log = f.takeLog();
    if (sent) {
        QCOMPARE(writes.size(), 1);
        // 17 + 82 = 99 bytes, the most that is sent.
        QCOMPARE(writes[0].size(), 99);
        QCOMPARE(QByteArray(f->Tx_text), writes[0]);
    } else {
        QVERIFY(writes.isEmpty());
        QVERIFY(f->Tx->idle());
        QCOMPARE(log, QStringList{QStringLiteral("Команда не отправлена: длиннее 99 символов")});
        QCOMPARE(QByteArray(f->Tx_text), QByteArray(99, 'x'));  // untouched
    }
}

void ProtocolTest::formatIsBounded()
{
    // Eight bytes hold "A12B345" and its closing zero exactly.
    char buf[8];
    std::memset(buf, '#', sizeof(buf));
    QVERIFY(formatTx(buf, "A%sB%s", {"12", "345"}));
    QCOMPARE(QByteArray(buf), QByteArray("A12B345"));
    // "3456" would need nine bytes: the call returns false and the buffer keeps its previous text.
    QVERIFY(!formatTx(buf, "A%sB%s", {"12", "3456"}));
    QCOMPARE(QByteArray(buf), QByteArray("A12B345"));
    // An argument ends at its first zero byte, as a C text does; a missing one is empty.
    QVERIFY(formatTx(buf, "%s-%s|", {raw("ab\0cdefghij")}));
    // "ab" fills the first %s, the missing second argument is empty: "ab", "-", "" and "|".
    QCOMPARE(QByteArray(buf), QByteArray("ab-|"));
}

void ProtocolTest::eraseLeavesTheListToTheReply()
{
    // The engine never empties the list for an erase: the rows go only when a
    // front-end hears the key confirm, so a refused or lost erase leaves them.
    EngineFixture f;
    connectKey(f, true);
    askList(f);
    // The second apartment is 7 * 256 + 1 = 1793.
    f.deliver(frame('N', {record("9121234567", 300), record("9127654321", 7 * 256 + 1)}));
    f.passPauses();
    QCOMPARE(f.report().rows.size(), 2);
    f.takeWrites();  // the frame's acknowledgement
    f.report().entries.clear();
    press(f, QStringLiteral("Erase_numbers"));
    f.passPauses();
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"AT+CIPSEND=5\r", "ERASE\r"}));
    // "Vse nom" and its CR make the 8 bytes announced.
    f.deliver("+IPD,8:Vse nom\r\n");
    f.passPauses();
    QCOMPARE(f.takeLog(), (QStringList{"Идет стирание номеров. Ждите...", "Номера удалены"}));
    QCOMPARE(f.report().rows.size(), 2);
    QVERIFY(!f.report().entries.contains(QStringLiteral("cleared")));
}

void ProtocolTest::numberFrames_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<int>("rejected");
    const QList<QByteArray> none;
    // 0x012C is 300 and 0x0A0B is 2571; each row shows the ten digits after a leading 8.
    const QByteArray one = record("9121234567", 0x012C);
    const QByteArray two = record("9127654321", 0x0A0B);

    QTest::newRow("last frame, one record") << frame('E', {one}) << QStringList{"89121234567 300"}
                                            << QStringList{kListDone} << kAck << 0;
    QTest::newRow("two records, more to come") << frame('N', {one, two})
                                               << QStringList{"89121234567 300", "89127654321 2571"} << QStringList{} << kAck << 0;
    // 12 bytes hold the kind, ten bytes and the marker, no room for a 12-byte record; the frame is
    // still acknowledged and, as the last, logs the end of the list.
    QTest::newRow("L 12, last: no record") << QByteArray("+IPD,12:E0123456789@") << QStringList{}
                                           << QStringList{kListDone} << kAck << 0;
    // 13 is still one short of the 14 a one-record frame takes.
    QTest::newRow("L 13, not last: no record") << QByteArray("+IPD,13:N01234567890@") << QStringList{} << QStringList{} << kAck << 0;
    // 18 is 14 plus four bytes, "8765", which do not fill a record.
    QTest::newRow("bytes after the last whole record are ignored")
        << QByteArray("+IPD,18:N" + one + "8765@") << QStringList{"89121234567 300"} << QStringList{} << kAck << 0;
    // An announced length of 11 is taken as a text answer: no acknowledgement and no count.
    QTest::newRow("L 11 is a text answer") << QByteArray("+IPD,11:N012345678@") << QStringList{} << QStringList{} << none << 0;
    // With no digits in the header nothing is acknowledged or counted.
    QTest::newRow("no length") << QByteArray("+IPD,:N" + one + "@") << QStringList{} << QStringList{} << none << 0;
    // A '#' in place of '@' is rejected and counted once.
    QTest::newRow("no end marker") << frame('N', {one, two}, '#') << QStringList{} << QStringList{} << kReject << 1;
    // "912345" padded with zeros reads as 8912345, and apartment 0 is shown as 0.
    QTest::newRow("digits end early, apartment 0") << frame('N', {record("912345", 0), one})
                                                   << QStringList{"8912345 0", "89121234567 300"} << QStringList{} << kAck << 0;
    QTest::newRow("noise before the header") << QByteArray("\r\n" + frame('N', {one}) + "\r\n")
                                             << QStringList{"89121234567 300"} << QStringList{} << kAck << 0;
    // A second frame in the same chunk is not read.
    QTest::newRow("only the first frame of a chunk") << frame('N', {one}) + frame('E', {two}) << QStringList{"89121234567 300"}
                                                     << QStringList{} << kAck << 0;
    // 14 + 256 = 270 counted modulo 256 is 14, the true length.
    QTest::newRow("length counts modulo 256") << frame('N', {one}, '@', 14 + 256) << QStringList{"89121234567 300"}
                                              << QStringList{} << kAck << 0;
    // A zero byte of a small apartment number hides the "READOK" after it from the word searches.
    QTest::newRow("apartment below 256 hides what follows") << frame('N', {record("9121234567", 5)}) + "READOK"
                                                            << QStringList{"89121234567 5"} << QStringList{} << kAck << 0;

    // Malformed and cut frames: rejected or ignored, never read past the chunk.
    QTest::newRow("cut short: marker not received") << frame('N', {one, two}).left(20) << QStringList{} << QStringList{} << kReject << 1;
    // Damaged on the way (the frame has no checksum): what breaks the layout is caught.
    QTest::newRow("a digit with a flipped high bit") << frame('N', {record("91212\xB4" "4567", 300), two}) << QStringList{}
                                                     << QStringList{} << kReject << 1;
    QTest::newRow("a letter among the digits") << frame('E', {one, record("9127A54321", 9)}) << QStringList{} << QStringList{}
                                               << kReject << 1;
    // What the record layout leaves to the key is not judged: any kind byte
    // other than "E" means "more to come", and bytes after a number's zero
    // byte are ignored.
    QTest::newRow("bytes after the ending zero are ignored") << frame('N', {raw("912345\0\0\x31\0\x01\x2C")})
                                                             << QStringList{"8912345 300"} << QStringList{} << kAck << 0;
    QTest::newRow("any kind but E is a frame with more to come") << frame('M', {one}) << QStringList{"89121234567 300"}
                                                                 << QStringList{} << kAck << 0;
    // A header with nothing after it is neither acknowledged nor counted.
    QTest::newRow("header alone at the end") << QByteArray("OK\r\n+IPD") << QStringList{} << QStringList{} << none << 0;
    // Length digits with no colon are rejected.
    QTest::newRow("no colon in the chunk text") << QByteArray("+IPD,26") << QStringList{} << QStringList{} << kReject << 1;
    QTest::newRow("colon only after a zero byte") << raw("+IPD,14\0:E9121234567\x01\x2C@") << QStringList{} << QStringList{}
                                                  << kReject << 1;
    // 600 length digits are rejected rather than read as a number.
    QTest::newRow("endless length digits") << QByteArray("+IPD," + QByteArray(600, '9') + ":N") << QStringList{} << QStringList{}
                                           << kReject << 1;
    // 1000 + 5 + 19 = 1024: the digits run up to the buffer's last byte.
    QTest::newRow("digits up to the buffer's end") << QByteArray(1000, ' ') + "+IPD," + QByteArray(19, '7') << QStringList{}
                                                   << QStringList{} << kReject << 1;
    // 1005 + 8 + 10 + 1 = 1024: the colon is the last byte.
    QTest::newRow("colon as the buffer's last byte") << QByteArray(1005, ' ') + "+IPD,200" + QByteArray(10, ' ') + ':'
                                                     << QStringList{} << QStringList{} << kReject << 1;
    QByteArray pastEnd = QByteArray(1000, ' ') + "+IPD,200:N";
    // The header announces 200, but the buffer ends after 1024 - 1010 = 14 more bytes.
    pastEnd += QByteArray(1024 - pastEnd.size(), '5');
    QTest::newRow("payload past the buffer's end") << pastEnd << QStringList{} << QStringList{} << kReject << 1;
    // Padded so that the frame's marker is byte 1024.
    QByteArray atEnd = QByteArray(1024 - frame('E', {one}).size(), ' ') + frame('E', {one});
    QCOMPARE(atEnd.size(), Chunk::Size);
    QTest::newRow("frame ending on the buffer's last byte") << atEnd << QStringList{"89121234567 300"} << QStringList{kListDone}
                                                            << kAck << 0;
}

void ProtocolTest::numberFrames()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, log);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(int, rejected);
    // A chunk longer than the buffer would be cut by chunkOf-like copying, so rows stay within
    // Chunk::Size.
    QVERIFY(chunk.size() <= Chunk::Size);
    // The frame's own rules, on the cable, where the chunk reaches them as it
    // came. Through the modem the receive headers are the modem's: the key's
    // frames are taken out of them first (a frame the network cut is put
    // together), see test_far_end_faults.
    EngineFixture f;
    connectKey(f, false);
    askList(f);
    f.deliver(chunk);
    f.passPauses();
    QCOMPARE(listRows(f), rows);
    QCOMPARE(f.takeLog(), log);
    const QList<EngineFixture::TimedWrite> sent = f.takeTimedWrites();
    QCOMPARE(EngineFixture::bytesOf(sent), writes);
    // An acknowledgement is the send command, a 50 ms pause, then the word.
    QCOMPARE(EngineFixture::gapsOf(sent), writes.isEmpty() ? QList<int>{} : QList<int>{50});
    QCOMPARE(f->Bad_packets, std::uint8_t(rejected));
    // The count the front-end is told matches Bad_packets.
    QCOMPARE(f.report().badFrameCount, rejected);

    // While a configuration read is outstanding the same chunk is not a frame.
    EngineFixture g;
    connectKey(g, false);
    askList(g);
    // An outstanding configuration read keeps the chunk from being judged as a frame: no rows, no
    // write, no count.
    g->Conf_pending = 1;
    g.deliver(chunk);
    QCOMPARE(g.report().rows.size(), 0);
    QVERIFY(g.takeWrites().isEmpty());
    QCOMPARE(g->Bad_packets, std::uint8_t(0));
}

void ProtocolTest::framesAreJudgedOneByOne()
{
    EngineFixture f;
    connectKey(f, false);  // frames carry the header on the cable too, and are acknowledged alike
    askList(f);
    const QByteArray same = frame('N', {record("9121234567", 300)});
    // The same frame twice is listed twice and acknowledged twice.
    f.deliver(same);
    f.passPauses();
    f.deliver(same);
    f.passPauses();
    f.deliver(frame('E', {record("9127654321", 12)}));
    f.passPauses();
    QCOMPARE(listRows(f), (QStringList{"89121234567 300", "89121234567 300", "89127654321 12"}));
    QCOMPARE(f.takeWrites(), kAck + kAck + kAck);
    // Only the frame of kind 'E' logs the end of the list.
    QCOMPARE(f.takeLog(), QStringList{kListDone});
    // A plain "READOK" says the same.
    f.deliver("READOK\r\n");
    f.passPauses();
    QCOMPARE(f.takeLog(), QStringList{kListDone});
    QVERIFY(f.takeWrites().isEmpty());
}

void ProtocolTest::rejectedCountWrapsAndRestarts()
{
    EngineFixture f;
    connectKey(f, true);
    askList(f);
    const QByteArray bad = frame('N', {record("9121234567", 300)}, '!');
    // Bad_packets is one byte, so after 256 rejections it is back at 0 and the reported count is i
    // modulo 256.
    for (int i = 1; i <= 256; ++i) {
        f.deliver(bad);
        f.passPauses();
        QCOMPARE(f.report().badFrameCount, i % 256);
    }
    QCOMPARE(f->Bad_packets, std::uint8_t(0));
    f.deliver(bad);
    f.passPauses();
    // An accepted frame does not reset the count: it stays at 1.
    f.deliver(frame('N', {record("9121234567", 300)}));
    f.passPauses();
    QCOMPARE(f->Bad_packets, std::uint8_t(1));
    // Only a new read of the list resets it.
    press(f, QStringLiteral("Read_numbers"));
    f.passPauses();
    QCOMPARE(f->Bad_packets, std::uint8_t(0));
    f.deliver(bad);
    f.passPauses();
    QCOMPARE(f.report().badFrameCount, 1);  // the new read counts from zero
}

void ProtocolTest::replyWords_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("log");
    // Up to two words that give the same line; a null second word means the row has one.
    struct Row {
        const char* words[2];
        const char* line;
    };
    const Row rows[] = {
        {{"READOK", nullptr}, "Чтение номеров завершено"},
        {{"Trevoga", nullptr}, "Сработал датчик охраны"},
        {{"ADD", "Dobavlen"}, "Номер добавлен"},
        {{"FULL", "svobo"}, "Номер не добавлен. Нет свободного места"},
        {{"DEL", "Ydalen"}, "Номер удален"},
        {{"NOT NUMBER", "ne naiden"}, "Номер не найден"},
        {{"ERASE", "Vse nom"}, "Номера удалены"},
        {{"Not corr", nullptr}, "Пароль не верный"},
        {{"CHPASS", "New pass"}, "Пароль изменен"},
        {{"APN", nullptr}, "APN сменен"},
        {{"TON_SET", "New Ton"}, "Время работы изменено"},
        {{"DISCON", nullptr}, "Устройство разъединено"},
        {{"GPRS ser", "No GPRS"}, "GPRS сервис не доступен"},
        {{"Ne yda", nullptr}, "Устройству не удается установить соединение"},
        {{"BUSY", nullptr}, "Устройство занято"},
        {{"CONFW", nullptr}, "Конфигурация записана"},
    };
    for (const Row& r : rows) {
        const QStringList line{QString::fromUtf8(r.line)};
        const QByteArray first(r.words[0]);
        // The first word between CR LF gives the line; in lower case it gives none, so the search
        // is case-sensitive; after a zero byte it is not seen.
        QTest::newRow(r.words[0]) << "\r\n" + first + "\r\n" << line;
        QTest::newRow(qPrintable(first + " in lower case")) << first.toLower() << QStringList{};
        QTest::newRow(qPrintable(first + " after a zero byte")) << raw("x\0") + first << QStringList{};
        if (r.words[1]) {
            const QByteArray second(r.words[1]);
            QTest::newRow(r.words[1]) << "Nomer " + second + " 1" << line;
            // Both of a row's words in one chunk still give its line once.
            QTest::newRow(qPrintable(first + " and " + second + ": once")) << second + first << line;
        }
    }
    // Lines follow the table's order, so "ADD" comes before "FULL" although the chunk has them the
    // other way round.
    QTest::newRow("rows in table order, whatever the chunk's order")
        << QByteArray("FULL ADD") << QStringList{"Номер добавлен", "Номер не добавлен. Нет свободного места"};
    // "DISCONNECT" holds "CONNECT", which gives the connection line before the row's own.
    QTest::newRow("DISCONNECT: the connection check, then the word")
        << QByteArray("DISCONNECT") << QStringList{"Соединение установлено", "Устройство разъединено"};
    // The key's echo of an add command contains "ADD" and so gives the added line.
    QTest::newRow("echo of an add command") << QByteArray("ADD 9973 8912123456712\r") << QStringList{"Номер добавлен"};
    QTest::newRow("text of no row") << QByteArray("Hello\r\n") << QStringList{};
}

void ProtocolTest::replyWords()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, log);
    EngineFixture f;
    connectKey(f, false);
    f.deliver(chunk);
    QCOMPARE(f.takeLog(), log);
    QVERIFY(f.takeWrites().isEmpty());
}

void ProtocolTest::rowsOutsideTheWordTableDoNothing()
{
    EngineFixture f;
    // One chunk that holds every word, so only the row number decides what is logged.
    const Chunk all = chunkOf("READOK Trevoga ADD FULL DEL NOT NUMBER ERASE Not corr CHPASS APN TON_SET DISCON "
                              "GPRS ser Ne yda BUSY CONFW CONNECT CONFR CLOSED");
    f.takeLog();
    // None of these row numbers gives a line.
    for (int row : {-1, 0, 1, 9, 11, 13, 29, 30, 31, 1000})
        f->Check_reply_word(all, row);
    QCOMPARE(f.takeLog(), QStringList{});
    // Row 28 gives the configuration-written line.
    f->Check_reply_word(all, 28);
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Конфигурация записана")});
}

void ProtocolTest::configurationReply_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QByteArray>("block");   // Conf_block afterwards
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<bool>("modem");         // the key behind the modem: its answers come under "+IPD"
    const QByteArray block = sampleBlock();
    const QStringList read{kConfigRead};

    QTest::newRow("on the cable") << "CONFR" + block << true << block << read << QList<QByteArray>{} << false;
    // A block that was not asked for is still loaded.
    QTest::newRow("unasked, still loaded") << "\r\nCONFR" + block << false << block << read << QList<QByteArray>{} << false;
    QTest::newRow("in a modem frame while asked") << "+IPD,65:CONFR" + block << true << block << read << QList<QByteArray>{} << true;
    // Unasked, the 65-byte frame is also judged as a number-list frame and rejected.
    // With no list read under way the frame is no number-list frame to refuse.
    QTest::newRow("in a modem frame, unasked") << "+IPD,65:CONFR" + block << false << block << read << QList<QByteArray>{} << true;
    // "BUSY" in the block's first bytes is found as a reply word as well, so its line comes before
    // the loaded line.
    QTest::newRow("words in the block before its first zero byte")
        << "CONFR" + QByteArray("BUSY") + block.mid(4) << true << QByteArray("BUSY") + block.mid(4)
        << QStringList{"Устройство занято", kConfigRead} << QList<QByteArray>{} << false;
    // Through the modem only what the key sent counts: the modem's echo of
    // the read command is not the key's block.
    QTest::newRow("the modem's echo of the read") << "AT+CIPSEND=7\r> CONFR" + block + "\r\nSEND OK\r\n" << true
                                                  << QByteArray(60, '\x55') << QStringList{} << QList<QByteArray>{} << true;
    QTest::newRow("after a zero byte: not seen") << raw("\r\n\0CONFR") + block << true << QByteArray(60, '\x55') << QStringList{}
                                                 << QList<QByteArray>{} << false;

    // Zero bytes are part of a block: what counts is how many bytes came.
    const QByteArray zeroTail = block.left(20) + QByteArray(40, '\0');
    // Zero bytes count as block bytes: 20 data bytes and 40 zeros make a whole block.
    QTest::newRow("block ending in forty zero bytes") << "CONFR" + zeroTail << true << zeroTail << read << QList<QByteArray>{} << false;
    const QByteArray allZero(60, '\0');
    QTest::newRow("block of zero bytes only") << "+IPD,65:CONFR" + allZero << true << allZero << read << QList<QByteArray>{} << true;
    // Chunk::Size - 65 spaces, then 5 + 60 bytes, so the block ends on the last byte.
    QByteArray atEnd = QByteArray(Chunk::Size - 65, ' ') + "CONFR" + block;
    QTest::newRow("block ending on the buffer's last byte") << atEnd << true << block << read << QList<QByteArray>{} << false;

    // A reply cut short loads nothing, ends the wait and says so.
    const QByteArray untouched(60, '\x55');
    const QStringList cut{kConfigCut};
    // 59 bytes are one short: nothing is loaded and the cut line is logged.
    QTest::newRow("one byte short") << "CONFR" + block.left(59) << true << untouched << cut << QList<QByteArray>{} << false;
    QTest::newRow("cut after ten bytes") << "CONFR" + block.left(10) << true << untouched << cut << QList<QByteArray>{} << false;
    QTest::newRow("word alone") << QByteArray("CONFR") << true << untouched << cut << QList<QByteArray>{} << false;
    // 35 = 5 + 30: only the first 30 block bytes are in this chunk.
    QTest::newRow("first TCP segment of a modem frame") << "+IPD,35:CONFR" + block.left(30) << true << untouched << cut
                                                        << QList<QByteArray>{} << true;
    // A short reply that was not asked for still logs the cut line.
    QTest::newRow("cut short, unasked") << "\r\nCONFR" + block.left(40) << false << untouched << cut << QList<QByteArray>{} << false;
    QByteArray nearEnd = QByteArray(1000, ' ') + "CONFR" + block;
    // 1000 + 5 + 60 = 1065, cut to 1024, leaves 19 block bytes.
    QTest::newRow("near the buffer's end: nothing read past it") << nearEnd.left(Chunk::Size) << true << untouched << cut
                                                                 << QList<QByteArray>{} << false;
    // 1019 + 5 = 1024: the word fills the buffer's end and no block byte follows.
    QTest::newRow("word at the buffer's very end") << QByteArray(1019, ' ') + "CONFR" << true << untouched << cut
                                                   << QList<QByteArray>{} << false;
}

void ProtocolTest::configurationReply()
{
    QFETCH(QByteArray, chunk);
    QFETCH(bool, pending);
    QFETCH(QByteArray, block);
    QFETCH(QStringList, log);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(bool, modem);
    EngineFixture f;
    connectKey(f, modem);
    // The 0x55 fill shows whether any byte was loaded.
    std::memset(f->Conf_block, 0x55, sizeof(f->Conf_block));
    f->Conf_pending = pending ? 1 : 0;
    f.deliver(chunk);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f->Conf_block), 60).toHex(), block.toHex());
    QCOMPARE(f.takeLog(), log);
    QCOMPARE(f.takeWrites(), writes);
    const bool loaded = log.contains(kConfigRead);
    const bool answered = loaded || log.contains(kConfigCut);
    // Any reply, whole or cut, clears Conf_pending; with no reply it keeps the value it had.
    QCOMPARE(f->Conf_pending, std::uint8_t(answered ? 0 : (pending ? 1 : 0)));
    // The block leaves the engine (as an event) only when a whole one came,
    // right after the line that says so.
    QCOMPARE(f.report().configCount, loaded ? 1 : 0);
    if (loaded) {
        QCOMPARE(f.report().lastConfig, block);
        const QStringList& e = f.report().entries;
        const qsizetype config = e.indexOf(QStringLiteral("config"));
        QVERIFY(config >= 1);
        QCOMPARE(e.value(config - 1), QStringLiteral("log:") + kConfigRead);
    }
}

void ProtocolTest::configurationReplyCountsTheBytesRead()
{
    // The line announced more bytes than it delivered: only the bytes that
    // were read count, and 35 of them cannot hold "CONFR" and a block.
    EngineFixture f;
    connectKey(f, false);
    std::memset(f->Conf_block, 0x55, sizeof(f->Conf_block));
    f->Conf_pending = 1;
    // 5 + 30 = 35 bytes arrive although 200 are announced.
    f.line().input = "CONFR" + sampleBlock().left(30);
    f.line().announce(200);
    QCOMPARE(f->Framing->announced(), 200);
    f.ticks(5);
    QCOMPARE(f.takeLog(), QStringList{kConfigCut});
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f->Conf_block), 60), QByteArray(60, '\x55'));
    QCOMPARE(f->Conf_pending, std::uint8_t(0));
}

void ProtocolTest::refusedConfigurationReadEndsTheWait()
{
    EngineFixture f;
    connectKey(f, true);
    press(f, QStringLiteral("Read_config"));
    f.passPauses();
    f.takeWrites();
    f.takeLog();
    // "Not corr" is the 8 bytes announced.
    f.deliver("+IPD,8:Not corr");
    f.passPauses();
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Пароль не верный")});
    QCOMPARE(f->Conf_pending, std::uint8_t(0));
    QVERIFY(!f->Config_wait().armed());
    // The next number list is taken and acknowledged.
    askList(f);
    const QByteArray list = frame('E', {record("9121234567", 300)});
    f.deliver(list);
    f.passPauses();
    QCOMPARE(f.report().rows.size(), 1);
    QCOMPARE(f.takeWrites(), kAck);
    f.deliver("+IPD,8:READOK\r\n");
    f.passPauses();
    f.takeLog();
    // Nothing is left to run out.
    f.advance(60000);
    QVERIFY(f.takeLog().isEmpty());
    // A configuration reply, even much later, is still loaded.
    f.deliver("+IPD,65:CONFR" + sampleBlock());
    f.passPauses();
    QCOMPARE(f.takeLog(), QStringList{kConfigRead});
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f->Conf_block), 60), sampleBlock());
}

void ProtocolTest::configurationReadWaitsForItsReply_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QByteArray>("reply");  // arrives 1 ms before the time-out; empty: none
    QTest::addColumn<QStringList>("log");   // everything logged after the request
    const QString silent = QStringLiteral("Конфигурация не считана: ключ не ответил");
    const QString refused = QStringLiteral("Пароль не верный");
    const QByteArray block = sampleBlock();
    QTest::newRow("cable, silent key: 5 s") << false << QByteArray() << QStringList{silent};
    QTest::newRow("modem, silent key: 15 s") << true << QByteArray() << QStringList{silent};
    QTest::newRow("cable, block in time") << false << "CONFR" + block << QStringList{kConfigRead};
    QTest::newRow("modem, block in time") << true << "+IPD,65:CONFR" + block << QStringList{kConfigRead};
    QTest::newRow("cable, block cut short") << false << "CONFR" + block.left(20) << QStringList{kConfigCut};
    QTest::newRow("modem, wrong password") << true << QByteArray("+IPD,8:Not corr") << QStringList{refused};
    QTest::newRow("cable, wrong password") << false << QByteArray("Not corr\r\n") << QStringList{refused};
}

void ProtocolTest::configurationReadWaitsForItsReply()
{
    QFETCH(bool, modem);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, log);
    // The wait is 5 s on the cable and 15 s through the modem.
    const qint64 limit = modem ? 15000 : 5000;
    EngineFixture f;
    connectKey(f, modem);
    press(f, QStringLiteral("Read_config"));
    f.takeLog();
    f.advance(limit - 1);  // the wait counts from the command, its pause included
    QVERIFY(f.takeLog().isEmpty());
    QCOMPARE(f->Conf_pending, std::uint8_t(1));
    if (!reply.isEmpty())
        f.deliver(reply);
    // The reply came 1 ms before the time-out; at the limit only the reply's own line is logged,
    // not the silent-key line.
    f.advance(1);
    QCOMPARE(f.takeLog(), log);
    QCOMPARE(f->Conf_pending, std::uint8_t(0));
    f.advance(limit);  // the time-out does not come back
    QVERIFY(f.takeLog().isEmpty());
    // Number-list frames count again.
    askList(f);
    f.deliver(frame('E', {record("9121234567", 300)}));
    f.passPauses();
    QCOMPARE(listRows(f), QStringList{"89121234567 300"});
    QCOMPARE(f.takeWrites(), kAck);
}

QTEST_MAIN(ProtocolTest)
#include "test_protocol.moc"
