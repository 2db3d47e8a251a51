// The simulator: what its key, modem and bootloader answer to the bytes the
// configurator sends, how it spaces its answers on the line, its options;
// and, end to end, that the configurator finds the simulated key and modem
// on the simulator's pseudo-terminal.

#include "support/form_fixture.h"
#include "support/sim_process.h"

#include "bootloader_role.h"
#include "burst_pacer.h"
#include "config_block.h"
#include "device_role.h"
#include "line_faults.h"
#include "modem_role.h"
#include "options.h"
#include "pty_line.h"
#include "wire_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// One exchange of a script: time passes, the configurator writes (or the
// operator types a command), and the role answers with these bursts.
struct Step {
    // Time to let pass before the step, in milliseconds on the role's own clock; the role is
    // advanced by this much before any input, so a step with only a wait checks what the role
    // emits on its own.
    qint64 waitMs = 0;
    // Bytes the configurator writes in this step; empty for a pure wait or an operator command.
    QByteArray in;
    // Bursts the role must emit during the step, each burst one element, so a reply cut into two
    // bursts differs from the same bytes in one.
    QByteArrayList out;
    // Operator word typed at the simulator's console; when set, play() sends it instead of `in`,
    // so a step never carries both.
    QString command;
};
using Script = QList<Step>;

// A step that only lets time pass and expects `out`; with the default empty `out` it asserts that
// the role stays silent for `ms`.
Step wait(qint64 ms, QByteArrayList out = {}) { return {ms, {}, std::move(out), {}}; }
// An operator command taking no time; play() fails the test if the role does not accept the word.
Step typed(const QString& word, QByteArrayList out) { return {0, {}, std::move(out), word}; }

// Encodes low byte first; for 9973 (0x26F5) it gives 0xF5 then 0x26, which is why the split read
// below finishes the password with "\xF5" and then "\x26".
QByteArray le16(std::uint16_t v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); }

// The key's password on the wire, as the binary configuration commands carry it after their name.
const QByteArray kPassword = le16(9973);
const QByteArray kOk = "\r\nOK\r\n";
const QByteArray kError = "\r\nERROR\r\n";
const QByteArray kSendOk = "\r\nSEND OK\r\n";

// A block as the configurator would write it: every field set to something
// other than the key's own values.
QByteArray customBlock(std::uint16_t password)
{
    // Byte i becomes 0x30 + i, so every field holds a value that a mix-up of offsets would show,
    // and reading back the same bytes proves the block was stored whole.
    QByteArray b(sim::block::Size, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char(0x30 + i);
    // The first two bytes are overwritten with the password in the le16 order, so a block built
    // with another password is one the key refuses to take.
    b[0] = char(password & 0xFF);
    b[1] = char(password >> 8);
    return b;
}

QByteArray packet(int block, const QByteArray& data, int sumError = 0)
{
    // Only the last byte of the packet is shifted by `sumError`; the char conversion wraps it
    // modulo 256, and with the default 0 the packet is left as bootPacket made it.
    QByteArray p = sim::bootPacket(block, data);
    // A `sumError` of 1 is enough for the bootloader to answer "@" in the checksum row, and
    // "refused on purpose" shows the clean packet accepted afterwards.
    p.back() = char(std::uint8_t(p.back()) + sumError);
    return p;
}

QByteArray imageBytes(int size)
{
    // Byte i is (7 * i + i / 128) mod 256: byte 0 is 0 and byte 128 is (896 + 1) mod 256 = 129, so
    // each 128-byte block differs from the others and a block stored at the wrong place changes
    // the image.
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 7 + i / 128) & 0xFF);
    return image;
}

QString show(const QByteArrayList& bursts)
{
    QStringList parts;
    // Each burst is shown through wireText capped at 400 characters and quoted, so a failure
    // message shows where one burst ends and the next begins.
    for (const QByteArray& b : bursts)
        parts << QLatin1Char('"') + sim::wireText(b, 400) + QLatin1Char('"');
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

sim::Options simOptions(const QStringList& args)
{
    // Starts from the default options; only the flags in `args` change it.
    sim::Options o;
    const QString problem = sim::parseOptions(args, o);
    // qFatal aborts the whole test run, not one row, so a typo in a row's arguments cannot pass as
    // a role that simply answers differently.
    if (!problem.isEmpty())
        qFatal("bad options in the test: %s", qPrintable(problem));
    return o;
}

// Plays the script; the first difference fails the test with its step.
void play(sim::Role& role, const Script& script)
{
    // Sets the role's clock to zero before the first step; the bootloader answers this with its
    // first prompt, which the first step then has to expect.
    role.advanceTo(0);
    for (int i = 0; i < script.size(); ++i) {
        const Step& s = script[i];
        // Waits are relative to the role's current time, so steps added by concatenating scripts
        // need no absolute times.
        role.advanceTo(role.now() + s.waitMs);
        if (!s.command.isEmpty())
            QVERIFY(role.operatorCommand(s.command));
        else if (!s.in.isEmpty())
            role.receive(s.in);
        // Collects everything the role emitted during both the wait and the input, so an answer
        // that comes early fails the step in which it came, not a later one.
        const QByteArrayList got = role.takeBursts();
        // The message names the failing step's index and shows its input (or the operator word
        // when there was no input) next to the bursts got and expected.
        if (got != s.out)
            QFAIL(qPrintable(QStringLiteral("step %1 (\"%2\"): got %3, expected %4")
                                 .arg(i)
                                 .arg(sim::wireText(s.in.isEmpty() ? s.command.toLatin1() : s.in, 80), show(got), show(s.out))));
    }
}

// The modem's side of a bring-up as the configurator runs it, up to the
// key's connection.
Script bringUp(const QByteArray& callIn = "ONLINE 9973 10.64.12.34:2020\x1A\r", QByteArrayList afterCallIn = {"\r\nCONNECT\r\n"})
{
    // The steps follow the configurator's bring-up in order: probe, echo off, GPRS attach and
    // settings, server start, the modem's address, then the call-in SMS; the last two waits expect
    // nothing for 1499 ms and `afterCallIn` exactly 1500 ms after the SMS was confirmed.
    return {
        {0, "AT\rCONFO", {"AT\r\r\nOK\r\n"}, {}},  // the probe: echo on
        {0, "AT\r", {"CONFOAT\r\r\nOK\r\n"}, {}},  // Connect: the probe's "CONFO" is skipped
        {0, "ATE0\r", {"ATE0\r" + kOk}, {}},
        {0, "AT+CGATT=1\r", {kOk}, {}},
        {0, "AT+CIPCSGP=1,\"internet.tele2.ru\"\r", {kOk}, {}},
        {0, "AT+CNMI=2,2,2,0,0\r", {kOk}, {}},
        {0, "AT+CIPHEAD=1\r", {kOk}, {}},
        {0, "AT+CGDCONT=1,\"IP\",\"internet.tele2.ru\"\r", {kOk}, {}},
        {0, "AT+CMGF=1\r", {kOk}, {}},
        {0, "AT+CIPSERVER=1,2020\r", {kOk, "\r\nSERVER OK\r\n"}, {}},
        {0, "AT+CIFSR\r", {"\r\n10.64.12.34\r\n"}, {}},
        {0, "AT\r", {kOk}, {}},
        {0, "AT+CMGS=\"89001234567\"\r", {"\r\n> "}, {}},
        {0, callIn, {"\r\n+CMGS: 1\r\n" + kOk}, {}},
        wait(1499),
        wait(1, afterCallIn),
    };
}

// The bring-up without the SMS: the modem serves, no key called yet.
Script serving()
{
    // bringUp() has sixteen steps; dropping the last four (the AT+CMGS, the call-in text and both
    // waits) leaves the script ending on the plain "AT" answered with OK, a modem serving with no
    // key called.
    Script s = bringUp();
    s.resize(s.size() - 4);
    return s;
}

// The call-in SMS to one key of a fleet, as the configurator sends it, and
// the modem's answer to it (reference `ref`).
Script smsTo(const QByteArray& sim, const QByteArray& password, int ref)
{
    // The `ref` checked in "+CMGS:" counts the SMS the modem accepted; the fleet rows below pass
    // 1, 2, 3 in the order their SMS are sent.
    return {
        {0, "AT+CMGS=\"" + sim + "\"\r", {"\r\n> "}, {}},
        {0, "ONLINE " + password + " 10.64.12.34:2020\x1A\r", {"\r\n+CMGS: " + QByteArray::number(ref) + "\r\n" + kOk}, {}},
    };
}

// A block with one byte's bit 2 flipped, as the line damages it.
QByteArray flipped(QByteArray block, int at)
{
    // XOR with 0x04 turns for example 0x30 into 0x34; the corrupt-config row flips byte 7 on the
    // first read and byte 30 on the second, and the third read comes back clean.
    block[at] = char(block[at] ^ 0x04);
    return block;
}

// A key calls back `ms` after its SMS.
Script callsAfter(qint64 ms) { return {wait(ms - 1), wait(1, {"\r\nCONNECT\r\n"})}; }

// The settings read over the connection with this password, and its answer.
Script readsBlock(std::uint16_t password, const QByteArray& answer)
{
    // The send length 7 covers "CONFR" and the two password bytes; the +IPD length is computed
    // from `answer`, so the same helper serves both a refusal text and a full block.
    return {
        {0, "AT+CIPSEND=7\r", {"> "}, {}},
        {0, "CONFR" + le16(password), {kSendOk, "\r\n+IPD," + QByteArray::number(answer.size()) + ":" + answer}, {}},
    };
}

QByteArray fleetBlock(std::uint16_t password, std::uint16_t deviceNumber)
{
    // A key of the fleet answers with a factory block carrying its own password and its device
    // number; the helper prefixes "CONFR" as the key's answer starts.
    QByteArray b = sim::factoryBlock(password);
    sim::writeLe16(b, sim::block::DeviceNumber, deviceNumber);
    return "CONFR" + b;
}

// The two SIM numbers of the fleet tests; each key joins only when an SMS goes to its own number.
const QByteArray kFleetA = "89030000001";
const QByteArray kFleetB = "89030000002";

// Traced through parseFrame: the +IPD length is 14, the last byte is '@', (14 - 2) / 12 gives one
// record, its ten digits read as "9161234567" with an "8" put before them, and the apartment bytes
// 0x00 0x0C give 0 * 256 + 12 = 12; the explicit 14 keeps the NUL byte in the array.
const QByteArray kFirstNumberFrame = QByteArray("E9161234567\x00\x0C@", 14);
// The status text the form shows once the key answers on the port;
// configuratorFindsTheSimulatedKey waits for exactly this string.
const QString kDeviceLinked = QStringLiteral("Coeдинение установлено: \"Велтора\"");
// The status text the form shows once a modem is found on the port.
const QString kModemLinked = QStringLiteral("Coeдинение установлено: модем");

} // namespace

// Lets QTest store a Script in a data column; without it addColumn<Script> and QFETCH of a Script
// do not compile.
Q_DECLARE_METATYPE(Script)

class SimulatorTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs private slots in declaration order and feeds each slot from the "_data" slot of
    // the same name, one run per row.
    void device_data();
    void device();
    void modem_data();
    void modem();
    void bootloader_data();
    void bootloader();
    void numberListSpansFramesAndRepeatsRefusedOnes();
    void keyStartsWithRecordsNoCommandMakes();
    void receivedImageIsWrittenOut();
    void keyStartsWithUsableSettings();
    void textAnswersStayShortOverTheModem();
    void pacer_data();
    void pacer();
    void options_data();
    void options();
    void processStopsCleanly_data();
    void processStopsCleanly();
    void lineFaults_data();
    void lineFaults();
    void damagedFramesTakeEveryShape();
    void damagedAnswersOfAnyKind_data();
    void damagedAnswersOfAnyKind();
    void keyThatConfirmsWithoutDoing_data();
    void keyThatConfirmsWithoutDoing();
    void faultDrawsRepeatWithTheSeed();
    void pulledCableComesBackAtTheSamePath();
    void keyKeepsItsStateAcrossAPulledCable();
    void modemDropsTheKeyAtARandomTime();
    void fleetKeysJoinOnTheirOwnNumberAndKeepTheirLists();
    void fleet_data();
    void fleet();
    void smsConfirmedLate();
    void fleetFile_data();
    void fleetFile();
    void fleetKeysKeepTheirStateAcrossAPulledCable();
    void configuratorFindsTheSimulatedKey();
    void configuratorFindsTheModemAndTheKeyJoins();
};

void SimulatorTest::device_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Script>("script");
    // The block a fresh key holds with the default password 9973, used as the expected answer to
    // every read that does not change it.
    const QByteArray factory = sim::factoryBlock();

    // "AT\r" alone gets no answer from the key; "CONFO" gets the identification, also when it
    // comes in the same write right after "AT\r".
    QTest::newRow("probe gets the identification word") << QStringList{} << Script{
        {0, "AT\r", {}, {}},
        {0, "CONFO", {"VELTORA\r\n"}, {}},
        {0, "AT\rCONFO", {"VELTORA\r\n"}, {}},
    };
    // One lone prompt, its own burst, the key's word well after it; before
    // the first identification only.
    QTest::newRow("a stray prompt before the first identification") << QStringList{"--stray-prompt"} << Script{
        {0, "AT\rCONFO", {">"}, {}},
        wait(sim::DeviceRole::kStrayPromptLeadMs - 1),
        wait(1, {"VELTORA\r\n"}),
        {0, "AT\rCONFO", {"VELTORA\r\n"}, {}},
    };
    // The key answers "CONFR" and its whole block, with no separator or line end after the binary
    // bytes.
    QTest::newRow("settings read with the password") << QStringList{} << Script{
        {0, "CONFR" + kPassword, {"CONFR" + factory}, {}},
    };
    // With --corrupt-config 2 the first two configuration answers carry one flipped bit, at a
    // different byte each time, and from the third on they are intact.
    QTest::newRow("configuration answers damaged on the line") << QStringList{"--corrupt-config", "2"} << Script{
        {0, "CONFR" + kPassword, {"CONFR" + flipped(factory, 7)}, {}},
        {0, "CONFR" + kPassword, {"CONFR" + flipped(factory, 30)}, {}},
        {0, "CONFR" + kPassword, {"CONFR" + factory}, {}},
    };
    // With an empty list the key answers "READOK" as two separate bursts, the first being the
    // stray one.
    QTest::newRow("a late READOK before every list") << QStringList{"--stray-readok"} << Script{
        {0, "READ 9973\r", {"READOK\r\n", "READOK\r\n"}, {}},
    };
    // A read with a password one off from the key's gets the text refusal, not the block.
    QTest::newRow("settings read with another password") << QStringList{} << Script{
        {0, "CONFR" + le16(9972), {"Not corr\r\n"}, {}},
    };
    // The written block is stored as given, so the following read returns byte for byte what was
    // written.
    QTest::newRow("settings written, then read back") << QStringList{} << Script{
        {0, "CONFW" + customBlock(9973), {"CONFW\r\n"}, {}},
        {0, "CONFR" + kPassword, {"CONFR" + customBlock(9973)}, {}},
    };
    // The block's own password field (1234) does not match the key's, so the write is refused and
    // the key keeps its factory block; the later read with 1234 shows its password did not change
    // either.
    QTest::newRow("settings carrying another password are refused") << QStringList{} << Script{
        {0, "CONFW" + customBlock(1234), {"Not corr\r\n"}, {}},
        {0, "CONFR" + kPassword, {"CONFR" + factory}, {}},
        {0, "CONFR" + le16(1234), {"Not corr\r\n"}, {}},
    };
    // Input is buffered until a command is whole: "CONFR" plus the password bytes 0xF5 0x26 arrive
    // in three reads and are answered once, and "READ 9973\r" waits for its "\r".
    QTest::newRow("command split over several reads") << QStringList{} << Script{
        {0, "CON", {}, {}},
        {0, "FR\xF5", {}, {}},
        {0, "\x26", {"CONFR" + factory}, {}},
        {0, "READ 99", {}, {}},
        {0, "73\r", {"READOK\r\n"}, {}},
    };
    // The write is "CONFW", two password bytes and 58 more, a full block of 60; the "\rCONFO\r\r"
    // inside it is read as block data, so only the one write confirmation comes.
    QTest::newRow("block bytes that look like commands stay block bytes") << QStringList{} << Script{
        {0, "CONFW" + le16(9973) + QByteArray("\rCONFO\r\r", 8) + QByteArray(50, '\0'), {"CONFW\r\n"}, {}},
    };
    // The explicit length keeps the leading NUL in the array; the bytes before "CONFO" are dropped
    // and the command still gets its answer.
    QTest::newRow("noise before a command is skipped") << QStringList{} << Script{
        {0, QByteArray("\0\nxyCONFO", 9), {"VELTORA\r\n"}, {}},
    };
    // A CONFW with only ten bytes of its block waits for the rest; after kStaleInputMs those bytes
    // are dropped, so the next "CONFO" is read as a command and not as block data.
    QTest::newRow("unfinished bytes are dropped after a while") << QStringList{} << Script{
        {0, "CONFW" + QByteArray(10, '\x01'), {}, {}},
        wait(sim::DeviceRole::kStaleInputMs),
        {0, "CONFO", {"VELTORA\r\n"}, {}},
    };
    // "8916123456712" is the number 89161234567 followed by apartment 12; the cable read sends the
    // list frame and the acknowledgement of that last frame ends the list, while a read of the
    // emptied list answers "READOK" at once.
    QTest::newRow("add, list, acknowledge, delete, list") << QStringList{} << Script{
        {0, "ADD 9973 8916123456712\r", {"ADD\r\n"}, {}},
        {0, "READ 9973\r", {"+IPD,14:" + kFirstNumberFrame}, {}},
        {0, "AT+CIPSEND=4\rR_OK\r", {"READOK\r\n"}, {}},  // the last frame's acknowledgement ends the list
        {0, "DEL 9973 89161234567\r", {"DEL\r\n"}, {}},
        {0, "READ 9973\r", {"READOK\r\n"}, {}},
    };
    // With --readok frame the end of the list rides in the same burst as the last frame, so the
    // acknowledgement afterwards gets nothing.
    QTest::newRow("the end of the list in the last frame's burst") << QStringList{"--readok", "frame"} << Script{
        {0, "ADD 9973 8916123456712\r", {"ADD\r\n"}, {}},
        {0, "READ 9973\r", {"+IPD,14:" + kFirstNumberFrame + "READOK\r\n"}, {}},
        {0, "AT+CIPSEND=4\rR_OK\r", {}, {}},
    };
    // With --readok late and 700 ms the end of the list comes 700 ms after the acknowledgement,
    // not with it.
    QTest::newRow("the end of the list comes late") << QStringList{"--readok", "late", "--readok-late", "700"} << Script{
        {0, "ADD 9973 8916123456712\r", {"ADD\r\n"}, {}},
        {0, "READ 9973\r", {"+IPD,14:" + kFirstNumberFrame}, {}},
        {0, "AT+CIPSEND=4\rR_OK\r", {}, {}},
        wait(699),
        wait(1, {"READOK\r\n"}),
    };
    // The frame's first byte is 'N' instead of the 'E' a last frame carries, and every
    // acknowledgement is answered by the same frame again, so the list never reaches "READOK".
    QTest::newRow("a list that never ends") << QStringList{"--endless-list"} << Script{
        {0, "ADD 9973 8916123456712\r", {"ADD\r\n"}, {}},
        {0, "READ 9973\r", {"+IPD,14:N" + kFirstNumberFrame.mid(1)}, {}},
        {0, "AT+CIPSEND=4\rR_OK\r", {"+IPD,14:N" + kFirstNumberFrame.mid(1)}, {}},
        {0, "AT+CIPSEND=4\rR_OK\r", {"+IPD,14:N" + kFirstNumberFrame.mid(1)}, {}},
    };
    // Adding the same number again replaces its apartment: 300 is 0x012C, sent high byte first as
    // 0x01 0x2C; the 22 is the length of "+IPD,14:" plus the 14-byte frame.
    QTest::newRow("add again changes the apartment") << QStringList{} << Script{
        {0, "ADD 9973 89161234567\r", {"ADD\r\n"}, {}},
        {0, "ADD 9973 89161234567300\r", {"ADD\r\n"}, {}},
        {0, "READ 9973\r", {QByteArray("+IPD,14:E9161234567\x01\x2C@", 22)}, {}},
    };
    // "RFAIL" repeats the frame just sent, "R_OK" then ends the list, and a further "R_OK" is
    // answered with nothing.
    QTest::newRow("refused frame is sent again") << QStringList{} << Script{
        {0, "ADD 9973 8916123456712\r", {"ADD\r\n"}, {}},
        {0, "READ 9973\r", {"+IPD,14:" + kFirstNumberFrame}, {}},
        {0, "AT+CIPSEND=5\rRFAIL\r", {"+IPD,14:" + kFirstNumberFrame}, {}},
        {0, "AT+CIPSEND=4\rR_OK\r", {"READOK\r\n"}, {}},
        {0, "AT+CIPSEND=4\rR_OK\r", {}, {}},  // nothing under way any more
    };
    // A password that differs or has five digits or is empty is refused with the text answer,
    // while "READ" with no password at all gets no answer.
    QTest::newRow("wrong or missing password") << QStringList{} << Script{
        {0, "ADD 1234 8916123456712\r", {"Not corr\r\n"}, {}},
        {0, "DEL 99730 89161234567\r", {"Not corr\r\n"}, {}},
        {0, "ERASE \r", {"Not corr\r\n"}, {}},
        {0, "READ\r", {}, {}},  // not a command of the cable
        {0, "READ 9973\r", {"READOK\r\n"}, {}},
    };
    // The demo list holds 89161234567, so its first deletion succeeds and the second finds it
    // gone; a number never present is "ne naiden" too.
    QTest::newRow("delete a number that is not there") << QStringList{"--demo"} << Script{
        {0, "DEL 9973 89000000000\r", {"ne naiden\r\n"}, {}},
        {0, "DEL 9973 89161234567\r", {"DEL\r\n"}, {}},
        {0, "DEL 9973 89161234567\r", {"ne naiden\r\n"}, {}},
    };
    // With room for one number a second new number gets "FULL", while the first number with
    // another apartment is taken because it replaces a record instead of adding one.
    QTest::newRow("no place left") << QStringList{"--capacity", "1"} << Script{
        {0, "ADD 9973 8916123456712\r", {"ADD\r\n"}, {}},
        {0, "ADD 9973 8903111223345\r", {"FULL\r\n"}, {}},
        {0, "ADD 9973 891612345677\r", {"ADD\r\n"}, {}},  // a number already there still fits
    };
    // --fill 2 puts two generated numbers in the key, so with capacity 2 it starts full;
    // 89000000000 is one of them, and deleting it frees the place for the new number.
    QTest::newRow("generated numbers fill the memory") << QStringList{"--fill", "2", "--capacity", "2"} << Script{
        {0, "ADD 9973 8916123456712\r", {"FULL\r\n"}, {}},
        {0, "DEL 9973 89000000000\r", {"DEL\r\n"}, {}},
        {0, "ADD 9973 8916123456712\r", {"ADD\r\n"}, {}},
    };
    // After erase the list is empty, so a read ends at once.
    QTest::newRow("erase") << QStringList{"--demo"} << Script{
        {0, "ERASE 9973\r", {"ERASE\r\n"}, {}},
        {0, "READ 9973\r", {"READOK\r\n"}, {}},
    };
    // A change with the wrong old password is refused; after a good one, the old password is
    // refused and the new one works, and the block's password field follows the change.
    QTest::newRow("password change") << QStringList{} << Script{
        {0, "CHPASS 1111 2222\r", {"Not corr\r\n"}, {}},
        {0, "CHPASS 9973 1234\r", {"CHPASS\r\n"}, {}},
        {0, "READ 9973\r", {"Not corr\r\n"}, {}},
        {0, "READ 1234\r", {"READOK\r\n"}, {}},
        {0, "CONFR" + le16(1234), {"CONFR" + sim::factoryBlock(1234)}, {}},
    };
    // A quoted value ended by '#' is taken with the right password; the same command with a bare
    // unquoted value and no '#' gets no answer at all.
    QTest::newRow("APN change") << QStringList{} << Script{
        {0, "APN 9973 \"internet.mts.ru\",\"mts\",\"mts\"#\r", {"APN\r\n"}, {}},
        {0, "APN 1111 \"internet\"#\r", {"Not corr\r\n"}, {}},
        {0, "APN 9973 internet\r", {}, {}},
    };
    // "CONFC" gets no answer; the operator word "alarm" makes the key send its alarm text on the
    // cable.
    QTest::newRow("goodbye and the sensor alarm") << QStringList{} << Script{
        {0, "CONFC\r", {}, {}},
        typed(QStringLiteral("alarm"), {"Trevoga\r\n"}),
    };
}

void SimulatorTest::device()
{
    // Each row builds a fresh DeviceRole from its own arguments, so no row sees another row's
    // numbers or password.
    QFETCH(QStringList, args);
    QFETCH(Script, script);
    sim::DeviceRole role(simOptions(args));
    play(role, script);
}

void SimulatorTest::modem_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Script>("script");
    const QByteArray factory = sim::factoryBlock();
    // The header the key's SMS arrives with; its timestamp must match the fixed clock handed to
    // ModemRole in modem() and fleet().
    const QByteArray smsHead = "\r\n+CMT: \"89001234567\",,\"24/05/01,12:00:00+12\"\r\n";

    // The bring-up alone, ending with the key's CONNECT.
    QTest::newRow("bring-up until the key connects") << QStringList{} << bringUp();
    // Through the modem each send is announced by AT+CIPSEND with its length: 7 for "CONFR" and
    // the password, 65 for "CONFW" and the 60-byte block; the key's answer arrives as +IPD after
    // "SEND OK".
    QTest::newRow("settings read through the modem") << QStringList{} << bringUp() + Script{
        {0, "AT+CIPSEND=7\r", {"> "}, {}},
        {0, "CONFR" + kPassword, {kSendOk, "\r\n+IPD,65:CONFR" + factory}, {}},
        {0, "AT+CIPSEND=65\r", {"> "}, {}},
        {0, "CONFW" + customBlock(9973), {kSendOk, "\r\n+IPD,7:CONFW\r\n"}, {}},
    };
    // Over the connection the number commands carry no password; AT+CIPSEND without a length waits
    // for the Ctrl-Z (0x1A) that ends the payload, while a given length such as 4 for "READ" ends
    // it by count.
    QTest::newRow("number commands through the modem") << QStringList{} << bringUp() + Script{
        {0, "AT+CIPSEND\r", {"> "}, {}},
        {0, "ADD8916123456712\x1A\r", {kSendOk, "\r\n+IPD,5:ADD\r\n"}, {}},
        {0, "AT+CIPSEND=4\r", {"> "}, {}},
        {0, "READ\r", {kSendOk, "\r\n+IPD,14:" + kFirstNumberFrame}, {}},
        {0, "AT+CIPSEND=4\r", {"> "}, {}},
        {0, "R_OK\r", {kSendOk, "\r\n+IPD,8:READOK\r\n"}, {}},
        {0, "AT+CIPSEND\r", {"> "}, {}},
        {0, "DEL89161234567\x1A\r", {kSendOk, "\r\n+IPD,5:DEL\r\n"}, {}},
        {0, "AT+CIPSEND=5\r", {"> "}, {}},
        {0, "ERASE\r", {kSendOk, "\r\n+IPD,7:ERASE\r\n"}, {}},
        {0, "AT+CIPSEND\r", {"> "}, {}},
        {0, "CHPASS 9973 1234\x1A\r", {kSendOk, "\r\n+IPD,8:CHPASS\r\n"}, {}},
    };
    // One write holds both AT+CMGS and the SMS text, and three bursts come back: the prompt, the
    // SMS confirmation, and the key's "APN" answer over the connection, not by SMS.
    QTest::newRow("APN change by SMS, answered over the connection") << QStringList{} << bringUp() + Script{
        {0, "AT+CMGS=\"89001234567\"\rAPN 9973 \"internet.tele2.ru\"#\x1A\r",
         {"\r\n> ", "\r\n+CMGS: 2\r\n" + kOk, "\r\n+IPD,5:APN\r\n"}, {}},
    };
    // With --echo-after-join the modem repeats each command before its prompt and the payload
    // before "SEND OK"; "ne naiden\r\n" is 11 bytes, hence "+IPD,11".
    QTest::newRow("echo once the key has joined") << QStringList{"--echo-after-join"} << bringUp() + Script{
        {0, "AT+CIPSEND\r", {"AT+CIPSEND\r> "}, {}},
        {0, "DEL89161234567\x1A\r", {"DEL89161234567" + kSendOk, "\r\n+IPD,11:ne naiden\r\n"}, {}},
    };
    // --split-ipd 5 cuts the 65 bytes of the key's answer into a segment of 5 ("CONFR") and one of
    // 60 (the block), each with its own +IPD header.
    QTest::newRow("the key's data cut into two segments") << QStringList{"--split-ipd", "5"} << bringUp() + Script{
        {0, "AT+CIPSEND=7\r", {"> "}, {}},
        {0, "CONFR" + kPassword, {kSendOk, "\r\n+IPD,5:CONFR", "\r\n+IPD,60:" + factory}, {}},
    };
    // AT+CIPSHUT and AT+CGATT=0 each answer only 1000 ms after they arrive; once torn down,
    // sending and asking the address both get ERROR.
    QTest::newRow("tear-down after a connection") << QStringList{} << bringUp() + Script{
        {0, "AT\r", {kOk}, {}},
        {0, "AT+CIPCLOSE\r", {"\r\nCLOSE OK\r\n"}, {}},
        {0, "AT+CIPSHUT\r", {}, {}},   // takes the modem a second
        wait(1000, {"\r\nSHUT OK\r\n"}),
        {0, "AT+CGATT=0\r", {}, {}},
        wait(1000, {kOk}),
        {0, "AT+CIPSEND=4\r", {kError}, {}},
        {0, "AT+CIFSR\r", {kError}, {}},
    };
    // With echo still on, each command is echoed: AT+CIPCLOSE fails at once, AT+CIPSHUT is echoed
    // and answered 1000 ms later, and AT+CGATT=0 is echoed only after "SHUT OK" and answered 1000
    // ms after that.
    QTest::newRow("goodbye without a connection") << QStringList{} << Script{
        // One after another: what comes during a slow command waits for it.
        {0, "AT+CIPCLOSE\rAT+CIPSHUT\rAT+CGATT=0\r", {"AT+CIPCLOSE\r" + kError, "AT+CIPSHUT\r"}, {}},
        wait(999),
        wait(1, {"\r\nSHUT OK\r\n", "AT+CGATT=0\r"}),
        wait(1000, {kOk}),
    };
    // Before GPRS is attached the server cannot start, without a key nothing can be sent, and
    // before text mode AT+CMGS is refused; an unknown AT command gets ERROR too.
    QTest::newRow("server needs GPRS, sending needs the key") << QStringList{} << Script{
        {0, "ATE0\r", {"ATE0\r" + kOk}, {}},
        {0, "AT+CIPSERVER=1,2020\r", {kError}, {}},
        {0, "AT+CIPSEND=4\r", {kError}, {}},
        {0, "READ\r", {}, {}},  // no data mode: a line without "AT" gets nothing
        {0, "AT+CMGS=\"89001234567\"\r", {kError}, {}},  // not in text mode yet
        {0, "AT+XYZ\r", {kError}, {}},
    };
    // --error-at makes only the first AT+CGATT=1 fail; the same command sent again succeeds.
    QTest::newRow("ERROR where asked, once") << QStringList{"--error-at", "AT+CGATT=1"} << Script{
        {0, "AT+CGATT=1\r", {"AT+CGATT=1\r" + kError}, {}},
        {0, "AT+CGATT=1\r", {"AT+CGATT=1\r" + kOk}, {}},
    };
    // A server already running after the bring-up refuses a second start.
    QTest::newRow("second server start is refused") << QStringList{} << bringUp() + Script{
        {0, "AT+CIPSERVER=1,2020\r", {kError}, {}},
    };
    // --drop-after 1000 closes the key's connection exactly 1000 ms after CONNECT, after which
    // sends fail.
    QTest::newRow("connection drops after a while")
        << QStringList{"--drop-after", "1000"}
        << bringUp() + Script{wait(999), wait(1, {"\r\nCLOSED\r\n"}), {0, "AT+CIPSEND=4\r", {kError}, {}}};
    // The first "drop" closes the connection; a second finds nothing to close and emits nothing,
    // and AT+CIPCLOSE then fails for the same reason.
    QTest::newRow("connection dropped by the operator") << QStringList{} << bringUp() + Script{
        typed(QStringLiteral("drop"), {"\r\nCLOSED\r\n"}),
        typed(QStringLiteral("drop"), {}),
        {0, "AT+CIPCLOSE\r", {kError}, {}},
    };
    // "Trevoga\r\n" is 9 bytes, hence "+IPD,9".
    QTest::newRow("sensor alarm over the connection") << QStringList{} << bringUp() + Script{
        typed(QStringLiteral("alarm"), {"\r\n+IPD,9:Trevoga\r\n"}),
    };
    // With the wrong password the call-in SMS is confirmed but the key never calls: nothing for
    // the 1500 ms of the bring-up and nothing for 5 s more.
    QTest::newRow("call-in with a wrong password is ignored")
        << QStringList{} << bringUp("ONLINE 1111 10.64.12.34:2020\x1A\r", {}) + Script{wait(5000)};
    QTest::newRow("call-in to another address: the key says so by SMS")
        << QStringList{} << bringUp("ONLINE 9973 10.64.12.35:2020\x1A\r", {smsHead + "Ne ydaetsya ustanovit soedinenie\r\n"});
    // The server listens on 2020, so an SMS naming 2021 gets the same refusal by SMS.
    QTest::newRow("call-in to another port: the key says so by SMS")
        << QStringList{} << bringUp("ONLINE 9973 10.64.12.34:2021\x1A\r", {smsHead + "Ne ydaetsya ustanovit soedinenie\r\n"});
    // With --no-gprs the key answers the call-in with its own SMS text instead of connecting.
    QTest::newRow("key without GPRS service")
        << QStringList{"--no-gprs"} << bringUp("ONLINE 9973 10.64.12.34:2020\x1A\r", {smsHead + "No GPRS service\r\n"});
}

void SimulatorTest::modem()
{
    QFETCH(QStringList, args);
    QFETCH(Script, script);
    // The clock lambda fixes the time the role stamps on SMS it delivers, so the +CMT header in
    // the rows can be compared byte for byte.
    sim::ModemRole role(simOptions(args), [] { return QDateTime(QDate(2024, 5, 1), QTime(12, 0)); });
    play(role, script);
}

void SimulatorTest::bootloader_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Script>("script");
    // Two blocks of 128 bytes, so the rows cover both a first and a later block.
    const QByteArray image = imageBytes(256);
    const QByteArray block0 = image.left(128);
    const QByteArray block1 = image.mid(128);
    // The bootloader's first prompt, emitted when the role's clock is set to zero, before any
    // input.
    const Step start = wait(0, {">"});
    // "<" answers the prompt; the reply is "GC" followed by the version byte, 2 by default and 7
    // with --bootloader-version 7.
    const Step answer = {0, "<", {"GC\x02"}, {}};

    // Unanswered, the prompt repeats 500 ms later; probe bytes get no answer, and once "<" is
    // answered no prompt comes for the next 2000 ms.
    QTest::newRow("prompts until answered") << QStringList{} << Script{
        start,
        wait(499),
        wait(1, {">"}),
        {0, "AT\rCONFO", {}, {}},  // probes go unheard
        answer,
        wait(2000),
    };
    QTest::newRow("version byte") << QStringList{"--bootloader-version", "7"} << Script{
        start,
        {0, "<", {"GC\x07"}, {}},
    };
    // Each accepted block gets "!"; after the 0xFF 0xFF end marker the bootloader stops and the
    // key's own program answers the probe.
    QTest::newRow("blocks acknowledged, then the key itself answers") << QStringList{} << Script{
        start,
        answer,
        {0, packet(0, block0), {"!"}, {}},
        {0, packet(1, block1), {"!"}, {}},
        {0, "\xFF\xFF", {}, {}},
        wait(5000),  // no more prompts
        {0, "AT\rCONFO", {"VELTORA\r\n"}, {}},
    };
    // The bad checksum gets "@" and the same block sent clean is then accepted as block 0.
    QTest::newRow("wrong checksum is asked again") << QStringList{} << Script{
        start,
        answer,
        {0, packet(0, block0, 1), {"@"}, {}},
        {0, packet(0, block0), {"!"}, {}},
    };
    // --fail-checksum 2 refuses the first two good packets; the third copy and the next block
    // pass.
    QTest::newRow("refused on purpose") << QStringList{"--fail-checksum", "2"} << Script{
        start,
        answer,
        {0, packet(0, block0), {"@"}, {}},
        {0, packet(0, block0), {"@"}, {}},
        {0, packet(0, block0), {"!"}, {}},
        {0, packet(1, block1), {"!"}, {}},
    };
    // Block 1 is refused however often it comes; the end marker is still taken and the key's
    // program starts with the block missing.
    QTest::newRow("a block refused for ever") << QStringList{"--refuse-block", "1"} << Script{
        start,
        answer,
        {0, packet(0, block0), {"!"}, {}},
        {0, packet(1, block1), {"@"}, {}},
        {0, packet(1, block1), {"@"}, {}},
        {0, packet(1, block1), {"@"}, {}},
        {0, "\xFF\xFF", {}, {}},  // the end marker without it: the key's program starts
        {0, "AT\rCONFO", {"VELTORA\r\n"}, {}},
    };
    // With the end marker ignored, the "AT\rCONFO" probe is buffered as the start of a packet and
    // refused after IncompleteMs; the packet numbered 2 that follows is accepted, carrying block
    // 1's bytes.
    QTest::newRow("end marker lost on the line") << QStringList{"--lose-end-marker"} << Script{
        start,
        answer,
        {0, packet(0, block0), {"!"}, {}},
        {0, packet(1, block1), {"!"}, {}},
        {0, "\xFF\xFF", {}, {}},
        wait(5000),  // neither prompts nor the key's program
        // A probe is the start of a packet to the bootloader, refused once it stops coming.
        {0, "AT\rCONFO", {}, {}},
        wait(sim::boot::IncompleteMs - 1),
        wait(1, {"@"}),
        {0, packet(2, block1), {"!"}, {}},  // it still takes the next block
    };
    // A packet split over two reads is assembled and acknowledged once.
    QTest::newRow("packet in pieces") << QStringList{} << Script{
        start,
        answer,
        {0, packet(0, block0).left(100), {}, {}},
        {0, packet(0, block0).mid(100), {"!"}, {}},
    };
    // A packet cut at 100 bytes is refused exactly IncompleteMs after its last byte; the whole
    // packet sent afterwards is accepted as block 0.
    QTest::newRow("packet that stops coming is asked again") << QStringList{} << Script{
        start,
        answer,
        {0, packet(0, block0).left(100), {}, {}},
        wait(sim::boot::IncompleteMs - 1),
        wait(1, {"@"}),
        {0, packet(0, block0), {"!"}, {}},
    };
    // A block sent again after it was acknowledged is acknowledged again, and the next block still
    // follows.
    QTest::newRow("block again after a lost acknowledgement") << QStringList{} << Script{
        start,
        answer,
        {0, packet(0, block0), {"!"}, {}},
        {0, packet(0, block0), {"!"}, {}},
        {0, packet(1, block1), {"!"}, {}},
    };
    // Block 1 before block 0 is refused; block 0 is then accepted.
    QTest::newRow("block out of order") << QStringList{} << Script{
        start,
        answer,
        {0, packet(1, block1), {"@"}, {}},
        {0, packet(0, block0), {"!"}, {}},
    };
    // A second "<" after the first was answered gets the same version answer and does not disturb
    // the transfer.
    QTest::newRow("late answer to a prompt") << QStringList{} << Script{
        start,
        answer,
        {0, "<", {"GC\x02"}, {}},
        {0, packet(0, block0), {"!"}, {}},
    };
}

void SimulatorTest::bootloader()
{
    QFETCH(QStringList, args);
    QFETCH(Script, script);
    // A fresh bootloader per row, built from that row's arguments.
    sim::BootloaderRole role(simOptions(args));
    play(role, script);
}

// Reads a number-list frame the way the configurator does.
struct ParsedFrame {
    // True only when the +IPD header, the length and the '@' end marker all check out.
    bool ok = false;
    // The frame's first byte; the tests read 'E' on the list's last frame.
    char kind = 0;
    // Each record as the number with its leading "8" restored and its apartment.
    QList<QPair<QByteArray, int>> records;
};

ParsedFrame parseFrame(const QByteArray& bytes)
{
    ParsedFrame f;
    // Both searches must succeed; the colon is looked for only after "+IPD,", so a colon earlier
    // in the burst is not taken.
    const qsizetype ipd = bytes.indexOf("+IPD,");
    const qsizetype colon = bytes.indexOf(':', ipd);
    if (ipd < 0 || colon < 0)
        return f;
    // The count between "+IPD," and ':' is taken modulo 256: "+IPD,254" stays 254, while a count
    // of 270 would read as 14.
    const int length = bytes.mid(ipd + 5, colon - ipd - 5).toInt() % 256;
    const QByteArray payload = bytes.mid(colon + 1);
    // A frame must be longer than 11 bytes, fully present and end in '@'; text answers such as
    // "ADD\r\n" fall under the first test and are not frames.
    if (length <= 11 || payload.size() < length || payload[length - 1] != '@')
        return f;
    f.ok = true;
    f.kind = payload[0];
    // A frame is one kind byte, 12 bytes per record and the '@': for a length of 254, (254 - 2) /
    // 12 = 21 records.
    for (int i = 0; i < (length - 2) / 12; ++i) {
        const QByteArray digits = payload.mid(1 + 12 * i, 10);
        // The ten digit bytes are cut at the first NUL, so a short record padded with zero bytes
        // reads back as its real digits.
        const qsizetype zero = digits.indexOf('\0');
        // The apartment is read high byte first, unlike the low-first password: bytes 0x01 0x2C
        // give 300.
        f.records.append({"8" + (zero < 0 ? digits : digits.left(zero)),
                          std::uint8_t(payload[11 + 12 * i]) * 256 + std::uint8_t(payload[12 + 12 * i])});
    }
    return f;
}

void SimulatorTest::numberListSpansFramesAndRepeatsRefusedOnes()
{
    // --corrupt-frame 2 damages the list's second frame on every read, while RFAIL repeats still
    // come intact.
    sim::DeviceRole role(simOptions({"--corrupt-frame", "2"}));
    QList<QPair<QByteArray, int>> added;
    // Numbers "89160001000" to "89160001022" with apartments 0, 37, ... 814, twenty-three in all:
    // one more than fits in one frame plus one.
    for (int i = 0; i < 23; ++i) {
        const QByteArray number = "8916000" + QByteArray::number(1000 + i);
        const int apartment = i * 37;
        role.receive("ADD 9973 " + number + QByteArray::number(apartment) + "\r");
        QCOMPARE(role.takeBursts(), QByteArrayList{"ADD\r\n"});
        added.append({number, apartment});
    }
    role.receive("READ 9973\r");
    QByteArrayList got = role.takeBursts();
    QCOMPARE(got.size(), 1);
    ParsedFrame first = parseFrame(got[0]);
    QVERIFY(first.ok);
    // 1 + 21 * 12 + 1 = 254 bytes, so the first frame holds 21 records and the other two go to the
    // second.
    QVERIFY(got[0].startsWith("+IPD,254:"));  // 21 records fill one frame
    QVERIFY(first.kind != 'E');
    QCOMPARE(first.records, added.mid(0, 21));

    role.receive("AT+CIPSEND=5\rRFAIL\r");  // the configurator asks again
    // RFAIL repeats the very same burst, byte for byte.
    QCOMPARE(role.takeBursts(), got);

    role.receive("AT+CIPSEND=4\rR_OK\r");
    got = role.takeBursts();
    QCOMPARE(got.size(), 1);
    QVERIFY(!parseFrame(got[0]).ok);  // the fault: its end marker is wrong
    // The second frame is 1 + 2 * 12 + 1 = 26 bytes long; its length is right but its end marker
    // fails parseFrame.
    QVERIFY(got[0].startsWith("+IPD,26:"));

    role.receive("AT+CIPSEND=5\rRFAIL\r");
    got = role.takeBursts();
    QCOMPARE(got.size(), 1);
    // After RFAIL the frame comes again intact, with the last frame's 'E' and the remaining two
    // records.
    const ParsedFrame second = parseFrame(got[0]);
    QVERIFY(second.ok);
    QCOMPARE(second.kind, 'E');
    QCOMPARE(second.records, added.mid(21));

    role.receive("AT+CIPSEND=4\rR_OK\r");
    QCOMPARE(role.takeBursts(), QByteArrayList{"READOK\r\n"});

    // The next read sends the broken frame once more: the fault is per read.
    role.receive("READ 9973\r");
    // The first frame of the new read is taken and thrown away; only the second, damaged again, is
    // checked.
    role.takeBursts();
    role.receive("AT+CIPSEND=4\rR_OK\r");
    QVERIFY(!parseFrame(role.takeBursts().value(0)).ok);
}

// A key's list may hold a record whose digits end early and a number twice;
// no command makes them, so the key is given them as its state, in the form
// "dump" writes (a dump loads back as it was).
void SimulatorTest::keyStartsWithRecordsNoCommandMakes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // "numbers 4" announces the four records that follow, the blank line between them is skipped,
    // and 65535 is the largest apartment two bytes hold.
    file.write("password 9973\nnumbers 4\n9161234567 12\n9264 7\n9161234567 1182\n\n9031112233 65535\n");
    file.close();
    // --demo is set as well, so the list is the demo's records followed by those of the file.
    sim::Options o = simOptions({"--numbers", path, "--demo"});
    sim::DeviceCore key(o);
    // The demo's five records come first and the file's four after them, so "9161234567" with
    // apartment 12 appears twice and "9264" keeps its four digits.
    const QList<sim::DeviceCore::Number> expected{{"9161234567", 12}, {"9031112233", 45}, {"9264445566", 7},
                                                  {"9057778899", 128}, {"9998887766", 300}, {"9161234567", 12},
                                                  {"9264", 7}, {"9161234567", 1182}, {"9031112233", 65535}};
    QCOMPARE(key.numbers(), expected);
    // The short record goes out padded with zero bytes, as a real key's does.
    const QByteArray frame = sim::DeviceCore::listFrames(key.numbers()).at(0);
    // Record 6 starts at 1 + 12 * 6: "9264", six NUL bytes of padding, then apartment 7 high byte
    // first.
    QCOMPARE(frame.mid(1 + 12 * 6, 12), QByteArray("9264\0\0\0\0\0\0\0\x07", 12));
    // Record 8's apartment 65535 goes out as two 0xFF bytes.
    QCOMPARE(frame.mid(1 + 12 * 8, 12), QByteArray("9031112233\xFF\xFF", 12));
    // A deletion takes the first record of a number; the second stays.
    key.textCommand("DEL 9973 89161234567", sim::DeviceCore::Via::Cable);
    QCOMPARE(key.numbers().count({"9161234567", 12}), 1);

    // A dump loads back as it was.
    QFile dump(dir.filePath(QStringLiteral("dump.txt")));
    QVERIFY(dump.open(QIODevice::WriteOnly));
    // stateText() gives the same form the --numbers file is read from, so the written text can be
    // fed straight back.
    dump.write(key.stateText());
    dump.close();
    QCOMPARE(sim::DeviceCore(simOptions({"--numbers", dump.fileName()})).numbers(), key.numbers());

    for (const QByteArray& bad : {QByteArray("91612345678 1\n"), QByteArray("9161234567\n"),
                                  QByteArray("9161234567 65536\n"), QByteArray("91612x4567 1\n")}) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        sim::Options refused;
        QVERIFY2(sim::parseOptions({"--numbers", path}, refused).contains(QStringLiteral("line 1")), bad.constData());
    }
    sim::Options missing;
    // A file that does not exist is a problem too, not an empty list.
    QVERIFY(!sim::parseOptions({"--numbers", dir.filePath(QStringLiteral("none.txt"))}, missing).isEmpty());
}

void SimulatorTest::receivedImageIsWrittenOut()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("image.bin"));
    // Writes the received image to `out` and refuses the first good packet once.
    sim::BootloaderRole role(simOptions({"--image-out", out, "--fail-checksum", "1"}));
    const QByteArray image = imageBytes(3 * 128);
    const auto block = [&](int n) { return packet(n, image.mid(n * 128, 128)); };
    role.advanceTo(0);
    role.receive("<");
    // This first copy of block 0 gets "@"; the loop below sends block 0 again, then 1 and 2.
    role.receive(block(0));  // refused on purpose, sent again
    for (int n = 0; n < 3; ++n)
        role.receive(block(n));
    role.receive(block(2));  // a repeat is stored once
    role.receive(block(0));  // out of order: nothing is overwritten
    // The bursts in order: the prompt from advanceTo(0), the version answer, "@" for the refused
    // copy, four "!" for blocks 0, 1, 2 and the repeat of 2, and "@" for block 0 out of order.
    QCOMPARE(role.takeBursts(), (QByteArrayList{">", "GC\x02", "@", "!", "!", "!", "!", "@"}));
    // Nothing is written before the end marker, so a transfer that stops midway leaves no file.
    QVERIFY(!QFile::exists(out));  // written at the end marker
    role.receive("\xFF\xFF");
    QCOMPARE(role.state(), sim::BootloaderRole::State::Application);
    // The image holds each block once, in order, with the late block 0 not written over the first.
    QCOMPARE(role.image(), image);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), image);
}

void SimulatorTest::keyStartsWithUsableSettings()
{
    // The configurator shows what it reads; a demo key must show sensible
    // values in every control, a fresh key the configurator's own defaults.
    const QByteArray demo = sim::demoBlock();
    QCOMPARE(demo.size(), 60);
    // The password sits in the first two bytes, low byte first.
    QCOMPARE(std::uint8_t(demo[0]) | std::uint8_t(demo[1]) << 8, 9973);
    QVERIFY(std::uint8_t(demo[2]) < 0x20);          // option bits 5 to 7 unused
    QVERIFY(std::uint8_t(demo[3]) <= 3);            // relay mode
    QVERIFY(demo[4] || demo[5]);                   // a pulse
    QVERIFY(std::uint8_t(demo[12]) >= 1);           // repeats
    for (int i = 13; i <= 15; ++i)
        QVERIFY(std::uint8_t(demo[i]) >= 1);        // delays within 1 ... 255
    QVERIFY(std::uint8_t(demo[16]) <= 3);           // input mode
    // Bytes 17 to 27 hold a NUL-terminated number; the digits before the NUL must be the demo
    // number.
    const QByteArray guard = demo.mid(17, 11);
    QVERIFY(guard.contains('\0'));
    QCOMPARE(guard.left(guard.indexOf('\0')), QByteArray("9161234567"));
    QCOMPARE(demo.mid(28, 6), QByteArray("\xAB\x89\x67\x45\x23\x01"));  // shown as 0123456789AB

    const QByteArray fresh = sim::factoryBlock();
    // The fresh key's fields match the expected defaults: mode 3, a pulse of 5000 read low byte
    // first from bytes 4 and 5, 50 in byte 8, one repeat.
    QCOMPARE(std::uint8_t(fresh[3]), std::uint8_t(3));
    QCOMPARE(std::uint8_t(fresh[4]) | std::uint8_t(fresh[5]) << 8, 5000);
    QCOMPARE(std::uint8_t(fresh[8]), std::uint8_t(50));
    QCOMPARE(std::uint8_t(fresh[12]), std::uint8_t(1));
    // Bytes 28 to 57, thirty bytes, are all zero on a fresh key.
    QCOMPARE(fresh.mid(28, 30), QByteArray(30, '\0'));  // no keys

    sim::DeviceRole role(simOptions({"--demo"}));
    role.receive("READ 9973\r");
    // The demo's list fits in one frame, so that frame is also the last and carries 'E'.
    const ParsedFrame list = parseFrame(role.takeBursts().value(0));
    QVERIFY(list.ok);
    QCOMPARE(list.kind, 'E');
    QVERIFY(list.records.size() >= 3);
    for (const auto& r : list.records) {
        // Every record reads back as eleven digits with its leading "8" and an apartment above
        // zero.
        QCOMPARE(r.first.size(), 11);
        QVERIFY(r.second > 0);
    }
}

void SimulatorTest::textAnswersStayShortOverTheModem()
{
    // Over the modem the configurator takes any frame longer than 11 bytes
    // for a number-list frame and refuses it: the key's text answers must
    // stay within 11 bytes.
    for (const QByteArray& a : {sim::reply::Added, sim::reply::Full, sim::reply::Deleted, sim::reply::NotFound,
                                sim::reply::Erased, sim::reply::WrongPassword, sim::reply::PasswordChanged,
                                sim::reply::ApnChanged, sim::reply::Written, sim::reply::ListEnd, sim::reply::Alarm})
        QVERIFY2(a.size() <= 11, a.constData());
}

void SimulatorTest::pacer_data()
{
    // Events at given milliseconds: "i" input from the configurator, "q:X"
    // an answer X queued. Expected: "X@t" when X goes out.
    QTest::addColumn<QStringList>("events");
    // Each expected entry is the burst and the millisecond it leaves.
    QTest::addColumn<QStringList>("expected");
    // With a reply delay of 30, input at 100 sends the answer at 130.
    QTest::newRow("answer after the reply delay") << QStringList{"100 i", "100 q:A"} << QStringList{"A@130"};
    // After the first answer each further one waits the 150 ms gap: 130, 280, 430.
    QTest::newRow("answers a gap apart") << QStringList{"100 i", "100 q:A", "100 q:B", "100 q:C"}
                                         << QStringList{"A@130", "B@280", "C@430"};
    // Input at 120 and again at 140 pushes the answer to 140 + 30 = 170.
    QTest::newRow("input keeps an answer back") << QStringList{"100 i", "100 q:A", "120 i", "140 i"} << QStringList{"A@170"};
    // With no input before it, the answer leaves the millisecond it is queued.
    QTest::newRow("unasked answer goes at once") << QStringList{"5 q:A"} << QStringList{"A@5"};
    // B's reply delay alone would give 10 + 30 = 40, but the gap from A at 0 holds it to 150.
    QTest::newRow("answer soon after another waits for the gap")
        << QStringList{"0 q:A", "10 i", "10 q:B"} << QStringList{"A@0", "B@150"};
}

void SimulatorTest::pacer()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, expected);
    // A reply delay of 30 ms after the last input and a gap of 150 ms between bursts, the numbers
    // the rows are computed from.
    sim::BurstPacer pacer(30, 150);
    QStringList got;
    // Steps the clock one millisecond at a time up to 999; events of a millisecond are applied in
    // list order before anything is taken at that millisecond.
    for (qint64 t = 0; t < 1000; ++t) {
        for (const QString& e : events) {
            const QStringList parts = e.split(QLatin1Char(' '));
            if (parts[0].toLongLong() != t)
                continue;
            if (parts[1] == QLatin1String("i"))
                pacer.inputAt(t);
            else
                pacer.queue(parts[1].mid(2).toLatin1());
        }
        // Drains every burst due at `t`, so two bursts released together would both be logged at
        // that time.
        while (const auto b = pacer.take(t))
            got << QStringLiteral("%1@%2").arg(QString::fromLatin1(*b)).arg(t);
    }
    QCOMPARE(got, expected);
    // After a second nothing remains queued, so no row's answers are left unsent.
    QVERIFY(pacer.idle());
}

void SimulatorTest::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("valid");
    QTest::newRow("none") << QStringList{} << true;
    QTest::newRow("all roles") << QStringList{"--role", "bootloader", "--role", "modem", "--role", "device"} << true;
    QTest::newRow("unknown role") << QStringList{"--role", "printer"} << false;
    QTest::newRow("value missing") << QStringList{"--link"} << false;
    QTest::newRow("negative count") << QStringList{"--fail-checksum", "-1"} << false;
    // A refused block of 0 is allowed, as is --lose-end-marker with it.
    QTest::newRow("refused block") << QStringList{"--refuse-block", "0", "--lose-end-marker"} << true;
    QTest::newRow("refused block negative") << QStringList{"--refuse-block", "-1"} << false;
    QTest::newRow("refused block not a number") << QStringList{"--refuse-block", "second"} << false;
    QTest::newRow("far-end faults") << QStringList{"--stray-readok", "--corrupt-config", "3", "--echo-after-join",
                                                   "--split-ipd", "100"} << true;
    // 1461 is over the largest segment cut the options take.
    QTest::newRow("segment cut past a TCP segment") << QStringList{"--split-ipd", "1461"} << false;
    QTest::newRow("not a number") << QStringList{"--gap", "soon"} << false;
    QTest::newRow("version above a byte") << QStringList{"--bootloader-version", "256"} << false;
    QTest::newRow("unknown option") << QStringList{"--fast"} << false;
    // A share is a fraction from 0 to 1; "nan" is refused as not a number.
    QTest::newRow("corrupt share") << QStringList{"--corrupt-share", "0.05"} << true;
    QTest::newRow("share above 1") << QStringList{"--late-share", "1.5"} << false;
    QTest::newRow("negative share") << QStringList{"--silent-share", "-0.1"} << false;
    QTest::newRow("share not a number") << QStringList{"--corrupt-share", "nan"} << false;
    // A range is "low:high" with low not above high; "0:0" is accepted.
    QTest::newRow("unplug range") << QStringList{"--unplug-random", "100:900"} << true;
    QTest::newRow("unplug range reversed") << QStringList{"--unplug-random", "900:100"} << false;
    QTest::newRow("unplug range one end") << QStringList{"--unplug-random", "100"} << false;
    QTest::newRow("unplug every 0") << QStringList{"--unplug-every", "0"} << false;
    QTest::newRow("drop range") << QStringList{"--drop-random", "0:0"} << true;
    QTest::newRow("address too long") << QStringList{"--modem-ip", "100.100.100.1000"} << false;
    QTest::newRow("faults of any answer") << QStringList{"--damage-share", "0.1", "--twice-share", "0.2", "--mishear-share",
                                                          "0.05", "--lie-share", "1", "--stray-every", "700"}
                                          << true;
    QTest::newRow("lie share above 1") << QStringList{"--lie-share", "2"} << false;
    QTest::newRow("stray words never") << QStringList{"--stray-every", "0"} << false;
}

void SimulatorTest::options()
{
    QFETCH(QStringList, args);
    QFETCH(bool, valid);
    sim::Options o;
    // Set to a value no parse produces, so the check below proves a failed parse leaves the
    // options as they were.
    o.capacity = -5;  // untouched on failure
    const QString problem = sim::parseOptions(args, o);
    QCOMPARE(problem.isEmpty(), valid);
    // A good parse of these rows leaves the default capacity, 200.
    QCOMPARE(o.capacity, valid ? 200 : -5);

    sim::Options parsed;
    // One parse with many flags at once, checked field by field below.
    QVERIFY(sim::parseOptions({"--role", "modem", "--error-at", "at+cgatt=1", "--demo", "--fail-checksum", "3",
                               "--image-out", "/tmp/x.bin", "--connect-delay", "0", "--refuse-block", "7",
                               "--lose-end-marker"},
                              parsed)
                .isEmpty());
    QCOMPARE(parsed.refuseBlock, 7);
    QVERIFY(parsed.loseEndMarker);
    QCOMPARE(parsed.role, sim::RoleKind::Modem);
    // The command given in lower case is stored in upper case.
    QCOMPARE(parsed.errorAt, QStringList{"AT+CGATT=1"});
    QVERIFY(parsed.demo);
    QCOMPARE(parsed.failChecksum, 3);
    QCOMPARE(parsed.imageOut, QStringLiteral("/tmp/x.bin"));
    QCOMPARE(parsed.connectDelayMs, 0);
}

void SimulatorTest::processStopsCleanly_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("stdin closes") << QStringLiteral("stdin");
    QTest::newRow("quit typed") << QStringLiteral("quit");
    QTest::newRow("SIGTERM") << QStringLiteral("term");
    QTest::newRow("stdin left alone, then SIGTERM") << QStringLiteral("ignore");
}

void SimulatorTest::processStopsCleanly()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKEY"));
    // The simulator makes `link` a symlink to its pseudo-terminal, checked right after start.
    QStringList args{"--role", "device", "--link", link};
    if (how == QLatin1String("ignore"))
        args << QStringLiteral("--ignore-stdin");
    SimProcess sim(args);
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.ptyPath());
    QProcess& p = sim.process();
    // With --ignore-stdin, closing stdin neither stops the process within 500 ms nor is logged;
    // only SIGTERM ends it.
    if (how == QLatin1String("ignore")) {
        p.closeWriteChannel();
        QVERIFY(!p.waitForFinished(500));  // still running
        QVERIFY(!sim.log().contains(QStringLiteral("stdin closed")));
        p.terminate();
    } else {
        sim.command(QStringLiteral("alarm"));  // nobody reads the line: the simulator goes on regardless
        QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("sensor alarm")), 5000);
        if (how == QLatin1String("stdin"))
            p.closeWriteChannel();
        else if (how == QLatin1String("quit"))
            sim.command(QStringLiteral("quit"));
        else
            p.terminate();
    }
    // Each way of stopping ends with a normal exit, code 0, and the symlink gone.
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());  // removed on the way out
}

void SimulatorTest::lineFaults_data()
{
    QTest::addColumn<double>("corrupt");
    QTest::addColumn<double>("late");
    QTest::addColumn<double>("silent");
    QTest::addColumn<QByteArray>("burst");
    // -1 stands for any kind of damage; the exact kind is then drawn at random.
    QTest::addColumn<int>("kind");  // LineFaults::Kind, -1: any damage of a frame

    const QByteArray frame = sim::cableFrame(kFirstNumberFrame);
    using K = sim::LineFaults::Kind;
    // With no share set, the frame passes untouched.
    QTest::newRow("no fault asked") << 0.0 << 0.0 << 0.0 << frame << int(K::None);
    QTest::newRow("every answer silent") << 0.0 << 0.0 << 1.0 << QByteArray("ADD\r\n") << int(K::Silent);
    // Both shares at 1: the answer is silent, never late.
    QTest::newRow("silence goes before lateness") << 0.0 << 1.0 << 1.0 << frame << int(K::Silent);
    QTest::newRow("every answer late") << 0.0 << 1.0 << 0.0 << QByteArray("CONFW\r\n") << int(K::Late);
    // Damage applies to list frames only; a text answer passes whole even with a share of 1.
    QTest::newRow("a text answer is never damaged") << 1.0 << 0.0 << 0.0 << QByteArray("ADD\r\n") << int(K::None);
    QTest::newRow("a list frame is damaged") << 1.0 << 0.0 << 0.0 << frame << -1;
    // The modem's "\r\n" before the frame still counts as a list frame.
    QTest::newRow("a modem's list frame is damaged") << 1.0 << 0.0 << 0.0 << "\r\n" + frame << -1;
}

void SimulatorTest::lineFaults()
{
    QFETCH(double, corrupt);
    QFETCH(double, late);
    QFETCH(double, silent);
    QFETCH(QByteArray, burst);
    QFETCH(int, kind);
    using K = sim::LineFaults::Kind;
    // The fields are the corrupt, late and silent shares, the delay of a late answer (45000 ms,
    // checked below) and the seed 7.
    sim::LineFaults faults({corrupt, late, silent, 45000, 7});
    // Twenty draws per row, so a share of 1 has to hold each time.
    for (int i = 0; i < 20; ++i) {
        const sim::LineFaults::Outcome out = faults.apply(burst, sim::LineFaults::isListFrame(burst));
        if (kind >= 0) {
            QCOMPARE(int(out.kind), kind);
        } else {
            QVERIFY(out.kind != K::None && out.kind != K::Silent && out.kind != K::Late);
        }
        QByteArray joined;
        for (const sim::LineFaults::Piece& p : out.pieces) {
            // No piece is ever empty; the joined pieces are compared with the burst below.
            QVERIFY(!p.bytes.isEmpty());
            joined += p.bytes;
        }
        switch (out.kind) {
        case K::Silent:
            QVERIFY(out.pieces.isEmpty());
            break;
        case K::Late:
            QCOMPARE(out.pieces.size(), 1);
            // A late answer is the whole burst in one piece, held back the configured 45000 ms.
            QCOMPARE(out.pieces[0].delayMs, 45000);
            QCOMPARE(joined, burst);
            break;
        case K::None:
            QCOMPARE(out.pieces.size(), 1);
            QCOMPARE(out.pieces[0].delayMs, 0);
            QCOMPARE(joined, burst);
            break;
        default:
            // Damage changes the bytes, except a split, which keeps them all but cuts them in two;
            // no damaged piece is also delayed.
            QVERIFY(joined != burst || out.kind == K::Split);
            for (const sim::LineFaults::Piece& p : out.pieces)
                QCOMPARE(p.delayMs, 0);  // damage is never also late
        }
    }
}

// Each kind of damage does what it says to the frame, and a few hundred
// frames see every kind.
void SimulatorTest::damagedFramesTakeEveryShape()
{
    using K = sim::LineFaults::Kind;
    // A three-record frame as the cable carries it, long enough for every kind of damage.
    const QByteArray frame = sim::cableFrame(sim::DeviceCore::listFrames(
        {{"9161234567", 12}, {"9031112233", 45}, {"9264445566", 7}})[0]);
    // Every frame damaged, nothing late or silent, seed 3; 400 draws.
    sim::LineFaults faults({1.0, 0, 0, 60000, 3});
    QSet<int> seen;
    for (int i = 0; i < 400; ++i) {
        const sim::LineFaults::Outcome out = faults.apply(frame, true);
        seen << int(out.kind);
        const QByteArray first = out.pieces.value(0).bytes;
        switch (out.kind) {
        case K::FlipBit: {
            QCOMPARE(out.pieces.size(), 1);
            QCOMPARE(first.size(), frame.size());
            // Counts the differing bits over the whole frame; exactly one must differ.
            int bits = 0;
            for (int b = 0; b < frame.size(); ++b)
                bits += std::popcount(unsigned(std::uint8_t(first[b] ^ frame[b])));
            QCOMPARE(bits, 1);
            break;
        }
        case K::LoseByte: {
            QCOMPARE(out.pieces.size(), 1);
            QCOMPARE(first.size(), frame.size() - 1);
            // Finds the first byte that differs; the rest of the damaged copy must be the frame
            // shifted left by one from there.
            int at = 0;
            while (at < first.size() && first[at] == frame[at])
                ++at;
            QCOMPARE(first.mid(at), frame.mid(at + 1));
            break;
        }
        case K::CutTail:
            QCOMPARE(out.pieces.size(), 1);
            // A cut tail keeps a strict prefix of the frame.
            QVERIFY(first.size() < frame.size());
            QVERIFY(frame.startsWith(first));
            break;
        case K::Split:
            QCOMPARE(out.pieces.size(), 2);
            // A split loses no byte: the two pieces together give back the frame.
            QCOMPARE(first + out.pieces[1].bytes, frame);
            break;
        default:
            QFAIL(qPrintable(QStringLiteral("not a damage: %1").arg(QLatin1String(sim::LineFaults::kindName(out.kind)))));
        }
    }
    // All four kinds were drawn and no other kind ever came.
    QCOMPARE(seen, (QSet<int>{int(K::FlipBit), int(K::LoseByte), int(K::CutTail), int(K::Split)}));
}

// Any answer may be damaged (a flipped bit, a cut tail, split close) or come
// twice, and a write of the configurator may be heard damaged or not at
// all; each kind does what it says, and a few hundred draws see every kind.
void SimulatorTest::damagedAnswersOfAnyKind_data()
{
    using K = sim::LineFaults::Kind;
    QTest::addColumn<QString>("share");
    QTest::addColumn<QList<int>>("kinds");
    // Each row sets one share to 1 and lists every kind that share may produce.
    QTest::newRow("damage") << "damage" << QList<int>{int(K::FlipBit), int(K::CutTail), int(K::SplitClose)};
    QTest::newRow("twice") << "twice" << QList<int>{int(K::Twice)};
    QTest::newRow("mishear") << "mishear" << QList<int>{int(K::FlipBit), int(K::CutTail), int(K::Lost)};
}

void SimulatorTest::damagedAnswersOfAnyKind()
{
    using K = sim::LineFaults::Kind;
    QFETCH(QString, share);
    QFETCH(QList<int>, kinds);
    sim::FaultShares shares;
    // A fixed seed keeps the 300 draws the same from run to run.
    shares.seed = 9;
    (share == QLatin1String("damage") ? shares.damage : share == QLatin1String("twice") ? shares.twice : shares.mishear) = 1.0;
    sim::LineFaults faults(shares);
    const QByteArray answer("CONFW\r\n");
    QSet<int> seen;
    for (int i = 0; i < 300; ++i) {
        if (share == QLatin1String("mishear")) {
            // hear() draws what the simulator makes of a write coming in: one bit flipped, a cut
            // tail, or the write lost entirely.
            const sim::LineFaults::Heard h = faults.hear(answer);
            seen << int(h.kind);
            if (h.kind == K::FlipBit) {
                int bits = 0;
                for (int b = 0; b < answer.size(); ++b)
                    bits += std::popcount(unsigned(std::uint8_t(h.bytes[b] ^ answer[b])));
                QCOMPARE(bits, 1);
            } else if (h.kind == K::CutTail) {
                QVERIFY(h.bytes.size() < answer.size() && answer.startsWith(h.bytes));
            } else {
                QCOMPARE(int(h.kind), int(K::Lost));
                QVERIFY(h.bytes.isEmpty());
            }
            // A misheard write is never passed through apply(), so the answer cases below do not
            // apply to it.
            continue;
        }
        const sim::LineFaults::Outcome out = faults.apply(answer, false);
        seen << int(out.kind);
        const QByteArray first = out.pieces.value(0).bytes;
        switch (out.kind) {
        case K::FlipBit:
            QCOMPARE(out.pieces.size(), 1);
            QCOMPARE(first.size(), answer.size());
            QVERIFY(first != answer);
            break;
        case K::CutTail:
            QCOMPARE(out.pieces.size(), 1);
            QVERIFY(!first.isEmpty() && first.size() < answer.size() && answer.startsWith(first));
            break;
        case K::SplitClose:
            QCOMPARE(out.pieces.size(), 2);
            QCOMPARE(first + out.pieces[1].bytes, answer);
            // The first piece goes out paced like any answer; the second follows it 40 to 120 ms
            // later, unpaced.
            QVERIFY(out.pieces[0].paced && !out.pieces[1].paced);
            QVERIFY2(out.pieces[1].delayMs >= 40 && out.pieces[1].delayMs <= 120, qPrintable(QString::number(out.pieces[1].delayMs)));
            break;
        case K::Twice:
            // Twice: two copies of the whole answer.
            QCOMPARE(out.pieces.size(), 2);
            QCOMPARE(first, answer);
            QCOMPARE(out.pieces[1].bytes, answer);
            break;
        default:
            QFAIL(sim::LineFaults::kindName(out.kind));
        }
    }
    // Every kind listed for the share was seen, and no other.
    QCOMPARE(seen, QSet<int>(kinds.begin(), kinds.end()));
}

// A key that confirms a change without making it: the word it answers is
// the one of success, and it keeps what it had.
void SimulatorTest::keyThatConfirmsWithoutDoing_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    // The number 89000000001 with apartment 55.
    QTest::newRow("add") << QByteArray("ADD 9973 8900000000155") << sim::reply::Added;
    QTest::newRow("delete") << QByteArray("DEL 9973 89161234567") << sim::reply::Deleted;
    QTest::newRow("erase") << QByteArray("ERASE 9973") << sim::reply::Erased;
    QTest::newRow("password") << QByteArray("CHPASS 9973 1234") << sim::reply::PasswordChanged;
    QTest::newRow("settings") << QByteArray("CONFW") << sim::reply::Written;
}

void SimulatorTest::keyThatConfirmsWithoutDoing()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    sim::Options o;
    // The demo key holds 89161234567 and a block other than the factory's, so every command in the
    // rows changes something on an honest key.
    o.demo = true;
    // A lie share of 1: every change is confirmed and none is made.
    o.lieShare = 1.0;
    sim::DeviceCore key(o);
    const QByteArray before = key.stateText();
    QByteArray block = sim::factoryBlock();
    // A settings write goes through writeConfig with the factory block; the rest through the
    // cable's text commands.
    const sim::DeviceCore::Answers got = command == "CONFW" ? key.writeConfig(block)
                                                            : key.textCommand(command, sim::DeviceCore::Via::Cable);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].bytes, answer);
    // The lying key's state is byte for byte what it was.
    QCOMPARE(key.stateText(), before);

    o.lieShare = 0;
    // The same options with the lie share at 0: same answer, but the state changes.
    sim::DeviceCore honest(o);
    const sim::DeviceCore::Answers done = command == "CONFW" ? honest.writeConfig(block)
                                                             : honest.textCommand(command, sim::DeviceCore::Via::Cable);
    QCOMPARE(done.value(0).bytes, answer);
    QVERIFY(honest.stateText() != before);
}

void SimulatorTest::faultDrawsRepeatWithTheSeed()
{
    const QByteArray frame = sim::cableFrame(kFirstNumberFrame);
    const auto run = [&](unsigned seed) {
        // Shares of 0.3 corrupt, 0.1 late, 0.1 silent, a late delay of 60000 ms and the seed under
        // test.
        sim::LineFaults faults({0.3, 0.1, 0.1, 60000, seed});
        QByteArrayList out;
        for (int i = 0; i < 200; ++i) {
            const sim::LineFaults::Outcome o = faults.apply(frame, true);
            // Each line starts with the kind's name, which the counts below match on, followed by
            // the pieces in hex.
            QByteArray line = sim::LineFaults::kindName(o.kind);
            for (const sim::LineFaults::Piece& p : o.pieces)
                line += '|' + p.bytes.toHex();
            out << line;
        }
        return out;
    };
    const QByteArrayList a = run(11);
    // The same seed gives the same 200 draws; another seed gives different ones.
    QCOMPARE(run(11), a);
    QVERIFY(run(12) != a);
    // About the shares asked for: silent 10 %, late 9 %, damaged 24 % of 200.
    const auto count = [&](const char* kind) { return std::count_if(a.begin(), a.end(), [&](const QByteArray& l) { return l.startsWith(kind); }); };
    // Wide bounds around the expected 20 silent and about 130 untouched draws, so the check holds
    // for the seed without being exact.
    QVERIFY2(count("silent") > 5 && count("silent") < 40, qPrintable(QString::number(count("silent"))));
    QVERIFY2(count("none") > 90 && count("none") < 160, qPrintable(QString::number(count("none"))));
}

// A pulled cable: whoever holds the line sees it vanish; it comes back at
// the same symlink, on a new pseudo-terminal that carries bytes again.
void SimulatorTest::pulledCableComesBackAtTheSamePath()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKEY"));
    sim::PtyLine line;
    QString error;
    // open() makes the pseudo-terminal and link() points the symlink at it; either failure fills
    // `error`.
    QVERIFY2(line.open(&error) && line.link(link, &error), qPrintable(error));
    // Opened non-blocking, so the read after the cable is pulled returns instead of waiting.
    const int before = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(before >= 0);

    line.unplug();
    QVERIFY(!line.plugged());
    QVERIFY(!QFileInfo(link).exists() && !QFileInfo(link).isSymLink());
    // While unplugged the line takes no writes.
    QVERIFY(!line.write("ADD\r\n"));
    char buf[16];
    QVERIFY(::read(before, buf, sizeof buf) <= 0);  // hung up: end of file or an error
    ::close(before);

    // Replugging makes a new pseudo-terminal and points the same symlink at it.
    QVERIFY2(line.replug(&error), qPrintable(error));
    QVERIFY(line.plugged());
    QCOMPARE(QFileInfo(link).symLinkTarget(), line.path());
    const int after = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(after >= 0);
    QVERIFY(line.write("ADD\r\n"));
    // What the line writes arrives on the new terminal in full.
    QCOMPARE(::read(after, buf, sizeof buf), ssize_t(5));
    QCOMPARE(QByteArray(buf, 5), QByteArray("ADD\r\n"));
    QCOMPARE(::write(after, "READ", 4), ssize_t(4));
    QByteArray got;
    // Appends each readAvailable() until "READ" has come, since the bytes may arrive over more
    // than one poll.
    QTRY_COMPARE((got += line.readAvailable()), QByteArray("READ"));
    ::close(after);
}

// Numbers and settings written before the cable was pulled are still in
// the key when it comes back; "dump" shows them.
void SimulatorTest::keyKeepsItsStateAcrossAPulledCable()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKEY"));
    const QString state = dir.filePath(QStringLiteral("state.txt"));
    // A reply delay and gap of 0 let answers leave as soon as the key makes them.
    SimProcess sim({"--role", "device", "--link", link, "--reply-delay", "0", "--gap", "0"});
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    int fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    // The number 89123456789 with apartment 42; the dump below shows it without the leading "8".
    const QByteArray add = "ADD 9973 8912345678942\r";
    QCOMPARE(::write(fd, add.constData(), size_t(add.size())), ssize_t(add.size()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("added")), 5000);
    const QByteArray chpass = "CHPASS 9973 1234\r";
    QCOMPARE(::write(fd, chpass.constData(), size_t(chpass.size())), ssize_t(chpass.size()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("password changed")), 5000);
    ::close(fd);

    // Pulls the cable for 200 ms; the two log lines confirm the pull and its end.
    sim.command(QStringLiteral("unplug 200"));
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("cable pulled for 200 ms")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("cable back on")), 5000);
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(QFileInfo(link).symLinkTarget()));

    sim.command(QStringLiteral("dump ") + state);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(state), 5000);
    QFile f(state);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArrayList lines = f.readAll().split('\n');
    // The password changed before the pull and the one added number survive it.
    QVERIFY(lines.contains("password 1234"));
    QVERIFY(lines.contains("numbers 1"));
    QVERIFY(lines.contains("9123456789 42"));

    // The key answers on the new line.
    fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "CONFO", 5), ssize_t(5));
    // Exactly one identification since start: the one asked on the new line.
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().count(QStringLiteral("identification asked")) == 1, 5000);
    ::close(fd);
}

void SimulatorTest::modemDropsTheKeyAtARandomTime()
{
    QSet<qint64> at;
    for (const char* seed : {"1", "2", "3", "4"}) {
        // Each seed draws its own drop time between 1000 and 5000 ms after the key joined.
        sim::ModemRole modem(simOptions({"--role", "modem", "--drop-random", "1000:5000", "--seed", seed}));
        play(modem, bringUp());
        qint64 t = 0;
        // Advances 10 ms before each check; `t` is the time before that advance, so a drop at 1000
        // is seen with t = 990, the reason the lower bound is 990.
        for (; t <= 6000; t += 10) {
            modem.advanceTo(modem.now() + 10);
            if (modem.takeBursts().contains("\r\nCLOSED\r\n"))
                break;
        }
        QVERIFY2(t >= 990 && t <= 5000, qPrintable(QString::number(t)));
        at << t;
    }
    // Four seeds giving at least two different times, so the drop is not at a fixed moment.
    QVERIFY(at.size() > 1);  // not one fixed time
}

void SimulatorTest::configuratorFindsTheSimulatedKey()
{
    // A real simulator process serving as the key on a pseudo-terminal.
    SimProcess sim({"--role", "device"});
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    // The configurator's form on a real serial port, with settings naming the simulator's terminal
    // so it opens that port first.
    FormFixture f(FixtureOptions{.ports = {sim.ptyPath()},
                                 .settingsText = QStringLiteral("[Config]\r\nPort=%1\r\n").arg(sim.ptyPath()),
                                 .realSerial = true});
    // The engine picked up the port named in the settings text.
    QCOMPARE(f.engine().Port_name, sim.ptyPath());
    // The polling timer opens the port, probes it, and the key answers.
    QTRY_COMPARE_WITH_TIMEOUT(f->StatusText(2), kDeviceLinked, 10000);
    QCOMPARE(f->StatusText(1), sim.ptyPath());
    QVERIFY(f.logLines().contains(QStringLiteral("Соединение установлено")));
    // With the key on the cable the watcher is in direct mode, unlike with a modem.
    QVERIFY(f.engine().Watcher->directMode());
    QVERIFY(f.engine().Link_state().keyReady);
    QTRY_VERIFY_WITH_TIMEOUT(f.widget<QToolButton>("Connect")->isEnabled(), 3000);
    QVERIFY(f.widget<QToolButton>("Disconnect")->isEnabled());
    // The simulator logged the probe the configurator sent.
    QVERIFY(sim.log().contains(QStringLiteral("identification asked")));
}

void SimulatorTest::configuratorFindsTheModemAndTheKeyJoins()
{
    // The key calls 300 ms after its SMS.
    SimProcess sim({"--role", "modem", "--connect-delay", "300"});
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    FormFixture f(FixtureOptions{.ports = {sim.ptyPath()},
                                 .settingsText = QStringLiteral("[Config]\r\nPort=%1\r\n").arg(sim.ptyPath()),
                                 .realSerial = true});
    QTRY_COMPARE_WITH_TIMEOUT(f->StatusText(2), kModemLinked, 10000);
    // With a modem on the port the watcher is not in direct mode.
    QVERIFY(!f.engine().Watcher->directMode());
    QTRY_VERIFY_WITH_TIMEOUT(f.widget<QToolButton>("Connect")->isEnabled(), 3000);

    // Connect: the modem becomes a server, the key gets the SMS and joins.
    f.widget<QLineEdit>("Number_device")->setText(QStringLiteral("89001234567"));
    f->Guard([&] { f->numbersPage().ConnectClick(); });
    QTRY_VERIFY_WITH_TIMEOUT(f.engine().Link_state().keyReady, 20000);
    QCOMPARE(f.engine().Modem().serverState(), LinkState::Server::Running);
    QCOMPARE(f.engine().Modem().step(), ModemServer::Step::KeyCall);
    // The modem's address as the simulator answers AT+CIFSR, the one the call-in SMS names.
    QCOMPARE(f.engine().Modem().modemIp(), QByteArray("10.64.12.34"));
    QStringList log = f.logLines();
    QVERIFY(log.contains(QStringLiteral("Сервер запущен")));
    // The last log line is the key's joining, so nothing else was logged after it.
    QCOMPARE(log.last(), QStringLiteral("Соединение установлено"));
    QVERIFY(sim.log().contains(QStringLiteral("the key connected")));

    // Disconnect: the tear-down runs to its end.
    f->Guard([&] { f->numbersPage().DisconnectClick(); });
    // The tear-down brings the modem back to idle with its server stopped.
    QTRY_COMPARE_WITH_TIMEOUT(f.engine().Modem().step(), ModemServer::Step::Idle, 10000);
    QCOMPARE(f.engine().Modem().serverState(), LinkState::Server::None);
    log = f.logLines();
    QCOMPARE(log.mid(log.size() - 2), (QStringList{QStringLiteral("Устройство разъединено"), QStringLiteral("Сервер остановлен")}));
    // No error dialog came during connect and disconnect.
    QVERIFY(f.dialogs().errors.isEmpty());
}

// Builds main(), which runs every private slot declared in the class above.
QTEST_MAIN(SimulatorTest)
#include "test_simulator.moc"

// Two keys behind one modem: each joins only on an SMS to its own number
// with its own password, answers with its own block, and keeps what was
// written to it across its calls; the other key's list stays as it was.
void SimulatorTest::fleetKeysJoinOnTheirOwnNumberAndKeepTheirLists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fleet.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Fields are SIM;password;device number;count: A is device 5 with 3 generated numbers, B is
    // device 6 with none.
    file.write(kFleetA + ";1111;5;3\n" + kFleetB + ";2222;6\n");
    file.close();
    sim::ModemRole modem(simOptions({"--role", "modem", "--fleet", path}));
    // B ignores an SMS with A's password, so nothing comes for 5 s; with its own it calls after
    // 1500 ms; then a read with A's password is refused and one with B's returns B's block.
    const Script script = serving()
        + smsTo(kFleetB, "1111", 1) + Script{wait(5000)}  // A's password: B ignores it
        + smsTo(kFleetB, "2222", 2) + callsAfter(1500)
        + readsBlock(1111, "Not corr\r\n") + readsBlock(2222, fleetBlock(2222, 6))
        + Script{
            {0, "AT+CIPSEND\r", {"> "}, {}},
            {0, "ADD8916123456712\x1A\r", {kSendOk, "\r\n+IPD,5:ADD\r\n"}, {}},
            {0, "AT+CIPCLOSE\r", {"\r\nCLOSE OK\r\n"}, {}},
        }
        + smsTo(kFleetA, "1111", 3) + callsAfter(1500) + readsBlock(1111, fleetBlock(1111, 5))
        + Script{{0, "AT+CIPCLOSE\r", {"\r\nCLOSE OK\r\n"}, {}}}
        + smsTo(kFleetB, "2222", 4) + callsAfter(1500)
        + Script{
            {0, "AT+CIPSEND=4\r", {"> "}, {}},
            {0, "READ\r", {kSendOk, "\r\n+IPD,14:" + kFirstNumberFrame}, {}},  // B's one number
        };
    play(modem, script);
    QCOMPARE(modem.connectedSim(), kFleetB);
    QVERIFY(modem.key(kFleetA) && modem.key(kFleetB));
    // A's three generated numbers are untouched by the number added to B.
    QCOMPARE(modem.key(kFleetA)->numbers().size(), 3);
    QCOMPARE(modem.key(kFleetB)->numbers().size(), 1);
    QCOMPARE(modem.key(kFleetB)->numbers().front().digits, QByteArray("9161234567"));
    const QByteArray state = modem.stateText();
    // The state lists A's section before B's, each starting with the key's SIM and password.
    QVERIFY(state.startsWith("key " + kFleetA + "\npassword 1111\n"));
    QVERIFY(state.contains("key " + kFleetB + "\npassword 2222\n"));
}

void SimulatorTest::fleet_data()
{
    QTest::addColumn<QByteArray>("fleet");
    QTest::addColumn<Script>("script");
    // Two keys with only SIM and password; the rest takes defaults, device number 1 among them.
    const QByteArray two = kFleetA + ";1111\n" + kFleetB + ";2222\n";
    // The SMS B sends when it cannot get through, the +CMT header carrying its own number.
    const QByteArray cannotConnect = "\r\n+CMT: \"" + kFleetB + "\",,\"24/05/01,12:00:00+12\"\r\nNe ydaetsya ustanovit soedinenie\r\n";

    // A's number with B's password: the SMS is confirmed and nobody calls, even 200 s later.
    QTest::newRow("wrong password: the key does not call")
        << two << serving() + smsTo(kFleetA, "2222", 1) + Script{wait(1500), wait(200000)};
    QTest::newRow("a number no key has: sent, nobody calls")
        << two << serving() + smsTo("89039999999", "1111", 1) + Script{wait(1500), wait(200000)};
    // "+79030000002" reaches the key listed as "89030000002".
    QTest::newRow("the key's number written +7")
        << two << serving() + smsTo("+79030000002", "2222", 1) + callsAfter(1500) + readsBlock(2222, fleetBlock(2222, 1));
    // The fifth field holds flags; an unreachable key gets the SMS and never calls.
    QTest::newRow("unreachable: sent, the key never calls")
        << QByteArray(kFleetA + ";1111;;;unreachable\n") << serving() + smsTo(kFleetA, "1111", 1) + Script{wait(1500), wait(200000)};
    // A slow key calls 90 s after its SMS.
    QTest::newRow("slow: calls within the call wait")
        << QByteArray(kFleetA + ";1111;;;slow\n") << serving() + smsTo(kFleetA, "1111", 1) + callsAfter(90000);
    // The modem refuses A's SMS with +CMS ERROR and A never calls; B's SMS is then the first
    // accepted and gets reference 1.
    QTest::newRow("cms-error: the modem refuses the SMS, the next key still gets one")
        << QByteArray(kFleetA + ";1111;;;cms-error\n" + kFleetB + ";2222\n")
        << serving() + Script{
            {0, "AT+CMGS=\"" + kFleetA + "\"\r", {"\r\n> "}, {}},
            {0, "ONLINE 1111 10.64.12.34:2020\x1A\r", {"\r\n+CMS ERROR: 500\r\n"}, {}},
            wait(200000),
        } + smsTo(kFleetB, "2222", 1) + callsAfter(1500);
    // A late key dials in while the configurator waits for the next one,
    // which is switched off: the CONNECT is the late key's.
    QTest::newRow("late: joins during the next key's wait")
        << QByteArray(kFleetA + ";1111;;;late\n" + kFleetB + ";2222;;;unreachable\n")
        << serving() + smsTo(kFleetA, "1111", 1) + Script{wait(120000)} + smsTo(kFleetB, "2222", 2)
               + callsAfter(30000) + readsBlock(2222, "Not corr\r\n") + readsBlock(1111, fleetBlock(1111, 1));
    // A is connected, so B's call fails and it sends its refusal SMS 1500 ms after its own; the
    // connection still reads A's block.
    QTest::newRow("a key calling while another is connected cannot get through")
        << two << serving() + smsTo(kFleetA, "1111", 1) + callsAfter(1500) + smsTo(kFleetB, "2222", 2)
               + Script{wait(1499), wait(1, {cannotConnect})} + readsBlock(1111, fleetBlock(1111, 1));
    // After the operator drops A's connection B can call in.
    QTest::newRow("a dropped key's connection lets the next key in")
        << two << serving() + smsTo(kFleetA, "1111", 1) + callsAfter(1500)
               + Script{typed(QStringLiteral("drop"), {"\r\nCLOSED\r\n"})}
               + smsTo(kFleetB, "2222", 2) + callsAfter(1500) + readsBlock(2222, fleetBlock(2222, 1));
    // The fourth field, 2, gives A two generated numbers; flagged full, a new number gets "FULL",
    // while 89000000000, one it already has, takes apartment 5.
    QTest::newRow("full: ADD answers FULL, a number it has is still updated")
        << QByteArray(kFleetA + ";1111;;2;full\n")
        << serving() + smsTo(kFleetA, "1111", 1) + callsAfter(1500) + Script{
            {0, "AT+CIPSEND\r", {"> "}, {}},
            {0, "ADD8916123456712\x1A\r", {kSendOk, "\r\n+IPD,6:FULL\r\n"}, {}},
            {0, "AT+CIPSEND\r", {"> "}, {}},
            {0, "ADD890000000005\x1A\r", {kSendOk, "\r\n+IPD,5:ADD\r\n"}, {}},
        };
}

void SimulatorTest::fleet()
{
    QFETCH(QByteArray, fleet);
    QFETCH(Script, script);
    // Each row gets its own file in its own temporary directory.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fleet.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fleet);
    file.close();
    // The fixed clock matters where a key answers by SMS, as in the row where B cannot get
    // through.
    sim::ModemRole modem(simOptions({"--role", "modem", "--fleet", path}), [] { return QDateTime(QDate(2024, 5, 1), QTime(12, 0)); });
    play(modem, script);
}

void SimulatorTest::smsConfirmedLate()
{
    // With --sms-confirm-delay the modem takes each SMS 5 s after its text:
    // commands wait for it, the key gets the SMS only then, and a late key's
    // CONNECT comes out while the next key's SMS is still being taken.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fleet.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kFleetA + ";1111;;;late\n" + kFleetB + ";2222\n");
    file.close();
    // SMS are confirmed 5000 ms after their text, and a late key calls 10000 ms after its SMS was
    // confirmed.
    sim::ModemRole modem(simOptions({"--role", "modem", "--fleet", path, "--sms-confirm-delay", "5000", "--late-call",
                                     "10000"}),
                         [] { return QDateTime(QDate(2024, 5, 1), QTime(12, 0)); });
    // A's text gets no answer at once and the AT after it waits too; 5000 ms later the
    // confirmation and the held OK come together; 6000 ms after that B's SMS is sent, A's CONNECT
    // comes 4000 ms later, 10000 ms after A's confirmation, and CIPCLOSE waits one more second for
    // B's confirmation at 5000 ms after B's text.
    const Script script = serving() + Script{
        {0, "AT+CMGS=\"" + kFleetA + "\"\r", {"\r\n> "}, {}},
        {0, "ONLINE 1111 10.64.12.34:2020\x1A\r", {}, {}},
        {0, "AT\r", {}, {}},  // waits for the SMS
        wait(4999),
        wait(1, {"\r\n+CMGS: 1\r\n" + kOk, kOk}),
        wait(6000),
        {0, "AT+CMGS=\"" + kFleetB + "\"\r", {"\r\n> "}, {}},
        {0, "ONLINE 2222 10.64.12.34:2020\x1A\r", {}, {}},
        wait(3999),
        wait(1, {"\r\nCONNECT\r\n"}),  // А, 10 s after its SMS was taken
        {0, "AT+CIPCLOSE\r", {}, {}},  // waits for Б's SMS
        wait(999),
        wait(1, {"\r\n+CMGS: 2\r\n" + kOk, "\r\nCLOSE OK\r\n"}),
    } + callsAfter(1500) + readsBlock(2222, fleetBlock(2222, 1));
    play(modem, script);
    // A's connection was closed, so the key connected at the end is B.
    QCOMPARE(modem.connectedSim(), kFleetB);
}

void SimulatorTest::fleetFile_data()
{
    QTest::addColumn<QByteArray>("fleet");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("problem");  // a part of the message; empty: accepted
    // A comment line and a blank line are skipped; "0042" reads as password 42, the flags are
    // given comma-separated with a space, and B takes defaults for every field it leaves out.
    QTest::newRow("every field") << QByteArray("# office\n\n89030000001;0042;65535;list.csv;slow, full\n89030000002;9973\n")
                                 << QStringList{"--role", "modem"} << QString();
    QTest::newRow("SIM number short") << QByteArray("89030000001;1111\n8903000000;1111\n") << QStringList{"--role", "modem"}
                                      << QStringLiteral("line 2 of");
    QTest::newRow("SIM number not from 8") << QByteArray("79030000001;1111\n") << QStringList{"--role", "modem"}
                                           << QStringLiteral("line 1 of");
    QTest::newRow("SIM number twice") << QByteArray("89030000001;1111\n89030000001;2222\n") << QStringList{"--role", "modem"}
                                      << QStringLiteral("line 2 of");
    // Passwords are 16 bits, so 65536 is refused.
    QTest::newRow("password above 16 bits") << QByteArray("89030000001;65536\n") << QStringList{"--role", "modem"}
                                            << QStringLiteral("the password \"65536\"");
    QTest::newRow("password missing") << QByteArray("89030000001\n") << QStringList{"--role", "modem"}
                                      << QStringLiteral("SIM;PASSWORD");
    QTest::newRow("device number not a number") << QByteArray("89030000001;1111;x\n") << QStringList{"--role", "modem"}
                                                << QStringLiteral("device number \"x\"");
    QTest::newRow("list file missing") << QByteArray("89030000001;1111;1;absent.csv\n") << QStringList{"--role", "modem"}
                                       << QStringLiteral("absent.csv");
    // A count is allowed from 0 to 10000.
    QTest::newRow("count too big") << QByteArray("89030000001;1111;1;10001\n") << QStringList{"--role", "modem"}
                                   << QStringLiteral("from 0 to 10000");
    QTest::newRow("unknown flag") << QByteArray("89030000001;1111;1;0;asleep\n") << QStringList{"--role", "modem"}
                                  << QStringLiteral("unknown flag \"asleep\"");
    // Six fields are one more than a line takes.
    QTest::newRow("too many fields") << QByteArray("89030000001;1111;1;0;;x\n") << QStringList{"--role", "modem"}
                                     << QStringLiteral("line 1 of");
    QTest::newRow("no key") << QByteArray("# nothing\n") << QStringList{"--role", "modem"} << QStringLiteral("names no key");
    QTest::newRow("not the modem") << QByteArray("89030000001;1111\n") << QStringList{"--role", "device"}
                                   << QStringLiteral("--fleet needs --role modem");
}

// The fleet file is read at the start; a bad line stops the simulator with
// its line number and what is wrong, before any port is made.
void SimulatorTest::fleetFile()
{
    QFETCH(QByteArray, fleet);
    QFETCH(QStringList, more);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fleet.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fleet);
    file.close();
    // The list file named in the "every field" row, written the way the configurator writes one.
    QFile list(dir.filePath(QStringLiteral("list.csv")));  // as the configurator writes a list
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The first line is a header and is skipped; "\"8903\"" reads as the digits "903" with its
    // leading "8" dropped, and the extra field after its apartment is tolerated.
    list.write("\xEF\xBB\xBF\xD0\x9D\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x80;\xD0\x9A\xD0\xB2.\r\n89161234567;12\r\n\"8903\";0;x\r\n");
    list.close();

    sim::Options o;
    // The same problem must show in parseOptions, with no fleet kept, and in the process, which
    // stops with exit code 2 before making a port.
    const QString message = sim::parseOptions(more + QStringList{"--fleet", path}, o);
    if (!problem.isEmpty()) {
        QVERIFY2(message.contains(problem), qPrintable(message));
        QVERIFY(o.fleet.isEmpty());
        SimProcess sim(more + QStringList{"--fleet", path});
        QVERIFY(!sim.started());
        QVERIFY2(sim.error().contains(problem), qPrintable(sim.error()));
        QCOMPARE(sim.process().exitCode(), 2);
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(o.fleet.size(), 2);
    const sim::FleetKey& a = o.fleet[0];
    QCOMPARE(a.sim, QByteArray("89030000001"));
    QCOMPARE(a.password, std::uint16_t(42));
    // 65535 is the largest device number two bytes hold.
    QCOMPARE(a.deviceNumber, std::uint16_t(65535));
    QCOMPARE(a.numbers.size(), 2);
    QCOMPARE(a.numbers[0].digits, QByteArray("9161234567"));
    QCOMPARE(a.numbers[0].apartment, 12);
    QCOMPARE(a.numbers[1].digits, QByteArray("903"));
    // "slow, full" sets exactly those two flags.
    QVERIFY(a.slow && a.full && !a.late && !a.unreachable && !a.cmsError);
    const sim::FleetKey& b = o.fleet[1];
    QCOMPARE(b.password, std::uint16_t(9973));
    // A key with no device number gets 1, no numbers and no generated ones.
    QCOMPARE(b.deviceNumber, std::uint16_t(1));
    QVERIFY(b.numbers.isEmpty() && b.fill == 0 && !b.slow && !b.full);

    // A full key holds its start list and no more.
    sim::DeviceCore full(o, a);
    QCOMPARE(full.numbers().size(), 2);
    QCOMPARE(full.password(), std::uint16_t(42));
    QCOMPARE(sim::readLe16(full.block(), sim::block::DeviceNumber), std::uint16_t(65535));
}

// The modem's port vanishes and comes back: every key of the fleet keeps
// what was written to it, and "dump" names each key's state.
void SimulatorTest::fleetKeysKeepTheirStateAcrossAPulledCable()
{
    QTemporaryDir dir;
    const QString fleet = dir.filePath(QStringLiteral("fleet.txt"));
    QFile file(fleet);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A has one generated number; B has none.
    file.write(kFleetA + ";1111;;1\n" + kFleetB + ";2222\n");
    file.close();
    const QString link = dir.filePath(QStringLiteral("ttyMODEM"));
    const QString state = dir.filePath(QStringLiteral("state.txt"));
    // No connect delay, no slow commands and no pacing, so each step's log line comes right after
    // the write.
    SimProcess sim({"--role", "modem", "--fleet", fleet, "--link", link, "--connect-delay", "0", "--slow-command", "0",
                    "--reply-delay", "0", "--gap", "0"});
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    int fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    // One write brings the modem up, starts the server and sends B's call-in SMS.
    const QByteArray upAndCall = "ATE0\rAT+CGATT=1\rAT+CMGF=1\rAT+CIPHEAD=1\rAT+CIPSERVER=1,2020\rAT+CMGS=\"" + kFleetB
                                 + "\"\rONLINE 2222 10.64.12.34:2020\x1A";
    QCOMPARE(::write(fd, upAndCall.constData(), size_t(upAndCall.size())), ssize_t(upAndCall.size()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("the key 89030000002 connected")), 5000);
    // The send length 16 is exactly the length of "ADD8912345678942": the number 89123456789 with
    // apartment 42.
    const QByteArray add = "AT+CIPSEND=16\rADD8912345678942";
    QCOMPARE(::write(fd, add.constData(), size_t(add.size())), ssize_t(add.size()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("89030000002: number 89123456789 added")), 5000);
    ::close(fd);

    // Pulls the modem's port for 200 ms.
    sim.command(QStringLiteral("unplug 200"));
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("cable back on")), 5000);
    sim.command(QStringLiteral("dump ") + state);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(state), 5000);
    QFile f(state);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // B's section starts after A's, so `b` must be past the beginning.
    const qsizetype b = text.indexOf("key " + kFleetB + "\n");
    QVERIFY2(text.startsWith("key " + kFleetA + "\npassword 1111\n") && b > 0, text.constData());
    // A still holds its one generated number, "9000000000" with apartment 1.
    QVERIFY(text.left(b).contains("\nnumbers 1\n9000000000 1\n"));  // A: its one generated number
    // B holds the number added before the pull.
    QVERIFY(text.mid(b).contains("\nnumbers 1\n9123456789 42\n"));  // B: the one added
}
