/*
 * Plays a GSM modem with one or more keys behind it. Bytes go through feed one at a time, in a
 * mode that is either an AT command line or data for a send or an SMS. execute answers commands
 * and changes the modem's state: attached, server, connection, header and text mode. An SMS either
 * runs through that key's DeviceCore or, for "ONLINE", makes the key call in after a delay. The
 * key's answers come back through keyAnswers, over the connection if that key holds it and
 * otherwise as an incoming SMS. Slow steps set busy_ and hold further input in waiting_.
 */
#include "modem_role.h"

#include <cstring>
#include <utility>

namespace sim {

namespace {
const QByteArray kOk = QByteArrayLiteral("\r\nOK\r\n");
const QByteArray kError = QByteArrayLiteral("\r\nERROR\r\n");
const QByteArray kPrompt = QByteArrayLiteral("> ");
constexpr char kCtrlZ = '\x1A';
constexpr char kEsc = '\x1B';
// The largest count that AT+CIPSEND= accepts.
constexpr int kMaxSend = 1460;

// The text between the first pair of quotes, or an empty text.
QByteArray quoted(const QByteArray& text)
{
    // If there is only one quote, with no partner, the result is an empty text, which AT+CMGS
    // answers with ERROR.
    const qsizetype open = text.indexOf('"');
    const qsizetype close = open < 0 ? -1 : text.indexOf('"', open + 1);
    return close < 0 ? QByteArray() : text.mid(open + 1, close - open - 1);
}
} // namespace

ModemRole::ModemRole(const Options& options, std::function<QDateTime()> clock)
    : options_(options)
    , clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
    , dropRng_(options.seed)
    , errorAt_(options.errorAt)
{
    // Without a fleet, one key is made with a placeholder number. smsSent later replaces it with
    // whatever number the SMS was addressed to.
    if (options_.fleet.isEmpty()) {
        keys_.push_back(Key{FleetKey{}, DeviceCore(options_), QByteArrayLiteral("+70000000000")});
        return;
    }
    keys_.reserve(std::size_t(options_.fleet.size()));
    for (const FleetKey& k : options_.fleet)
        keys_.push_back(Key{k, DeviceCore(options_, k), k.sim});
}

DeviceCore* ModemRole::key(const QByteArray& sim)
{
    // A key with an empty sim never matches, even when the lookup is for an empty number.
    for (Key& k : keys_)
        if (!k.setup.sim.isEmpty() && k.setup.sim == sim)
            return &k.core;
    return nullptr;
}

QByteArray ModemRole::stateText() const
{
    if (options_.fleet.isEmpty())
        return keys_.front().core.stateText();
    QByteArray out;
    for (const Key& k : keys_)
        out += "key " + k.setup.sim + '\n' + k.core.stateText();
    return out;
}

QByteArray ModemRole::connectedSim() const
{
    // connectedKey_ is a valid index only while connected_ is true.
    return connected_ ? keys_[std::size_t(connectedKey_)].setup.sim : QByteArray();
}

int ModemRole::keyFor(const QByteArray& number) const
{
    // With no fleet, every number reaches the single key at index 0.
    if (options_.fleet.isEmpty())
        return 0;
    // "+7..." and "7..." are the same number as "8...".
    QByteArray digits = number.startsWith('+') ? number.mid(1) : number;
    // For example, "+71234567890" loses the '+' and becomes "81234567890". Anything other than 11
    // digits starting with 7 is compared as it stands.
    if (digits.size() == 11 && digits.startsWith('7'))
        digits[0] = '8';
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i].setup.sim == digits)
            return int(i);
    return -1;
}

QString ModemRole::who(int key) const
{
    if (options_.fleet.isEmpty())
        return QStringLiteral("the key");
    return QStringLiteral("the key %1").arg(QString::fromLatin1(keys_[std::size_t(key)].setup.sim));
}

void ModemRole::receive(QByteArrayView bytes)
{
    // Bytes are fed one at a time, so that a mode change mid-stream, such as a data prompt,
    // governs the bytes that follow.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (silent_)
            break;  // a hung modem reads nothing
        // While busy, the rest of the input is kept whole in waiting_. It is replayed through
        // receive when the slow step ends.
        if (busy_) {
            waiting_.append(bytes.sliced(i));
            break;
        }
        feed(bytes[i]);
    }
    collectNotes();
}

void ModemRole::advanceTo(qint64 ms)
{
    Role::advanceTo(ms);
    // A hung modem's bursts are thrown away as they come due, so timers set before it fell silent
    // put nothing on the line.
    if (silent_)
        (void)takeBursts();
}

bool ModemRole::operatorCommand(const QString& word)
{
    if (word == QLatin1String("drop")) {
        if (!connected_)
            note(QStringLiteral("no connection to drop"));
        dropConnection();
    } else if (word == QLatin1String("alarm")) {
        // The alarm comes from the connected key, or else from the key that was last sent an SMS.
        const int k = connected_ ? connectedKey_ : current_;
        keyAnswers(k, keys_[std::size_t(k)].core.alarm());
    } else {
        return false;
    }
    if (silent_)
        (void)takeBursts();  // a hung modem reports nothing
    collectNotes();
    return true;
}

void ModemRole::feed(char c)
{
    switch (mode_) {
    case Mode::Command:
        if (c == '\r') {
            commandLine(std::exchange(line_, {}));
        } else if (c != '\n' && c != kCtrlZ && c != kEsc && line_.size() < kMaxLine) {
            line_ += c;
        }
        return;
    case Mode::CountedData:
        data_ += c;
        // dataLeft_ is between 1 and kMaxSend when this mode is entered, so the count reaches zero
        // exactly at the last byte.
        if (--dataLeft_ == 0)
            dataComplete();
        return;
    case Mode::TerminatedData:
        if (c == kCtrlZ) {
            dataComplete();
        } else if (c == kEsc) {
            mode_ = Mode::Command;
            data_.clear();
            emitBurst(kOk);
        } else {
            data_ += c;
        }
        return;
    case Mode::SmsText:
        if (c == kCtrlZ) {
            smsComplete();
        } else if (c == kEsc) {
            mode_ = Mode::Command;
            data_.clear();
            emitBurst(kOk);
        } else {
            data_ += c;
        }
        return;
    }
}

void ModemRole::commandLine(const QByteArray& line)
{
    // The modem skips everything before "AT" (the configurator's probe puts
    // "CONFO" without a line end in front of its next "AT").
    const qsizetype at = line.toUpper().indexOf("AT");
    // The echo is the whole raw line plus CR, including whatever came before "AT".
    const QByteArray echo = echoing() && !line.isEmpty() ? line + '\r' : QByteArray();
    if (at < 0) {
        emitBurst(echo);
        return;
    }
    const QByteArray command = line.mid(at).toUpper();
    // Only the silentFromCount-th command with that prefix makes the modem hang, and that command
    // gets no answer.
    if (!options_.silentFrom.isEmpty() && command.startsWith(options_.silentFrom.toLatin1()) &&
        ++silentSeen_ == options_.silentFromCount) {
        silent_ = true;
        note(QStringLiteral("the modem falls silent at %1 (fault)").arg(QString::fromLatin1(line.mid(at))));
        return;
    }
    // The command runs at once, so its state changes hold even while its answers are held back.
    QList<QByteArray> answers = execute(line.mid(at));
    if ((command == "AT+CIPSHUT" || command == "AT+CGATT=0") && options_.slowCommandMs > 0) {
        // These take the modem seconds; it reads nothing else meanwhile.
        emitBurst(echo);
        busy_ = true;
        // The answers captured now go out after slowCommandMs. Then the input held in waiting_ is
        // fed through receive.
        after(options_.slowCommandMs, [this, answers] {
            for (const QByteArray& a : answers)
                emitBurst(a);
            busy_ = false;
            receive(std::exchange(waiting_, {}));
        });
        return;
    }
    // execute returns at least one answer on every path, so front() exists, and the echo goes in
    // front of the first answer.
    answers.front().prepend(echo);
    for (const QByteArray& a : answers)
        emitBurst(a);
}

QList<QByteArray> ModemRole::execute(const QByteArray& command)
{
    const QByteArray up = command.toUpper();
    // Each errorAt_ entry fires once: it is removed after the first command with that prefix has
    // been answered with ERROR.
    for (qsizetype i = 0; i < errorAt_.size(); ++i) {
        if (up.startsWith(errorAt_[i].toLatin1())) {
            note(QStringLiteral("%1 answered with ERROR (fault)").arg(QString::fromLatin1(command)));
            errorAt_.removeAt(i);
            return {kError};
        }
    }
    const auto arg = [&](const char* prefix) { return up.mid(qsizetype(std::strlen(prefix))); };

    if (up == "AT")
        return {kOk};
    if (up == "ATE0" || up == "ATE" || up == "ATE1") {
        echo_ = up == "ATE1";
        return {kOk};
    }
    if (up == "AT+CSQ")
        return {QByteArrayLiteral("\r\n+CSQ: 21,0\r\n") + kOk};
    if (up == "AT+CGATT?")
        return {QByteArrayLiteral("\r\n+CGATT: ") + (attached_ ? '1' : '0') + QByteArrayLiteral("\r\n") + kOk};
    if (up == "AT+CGATT=1") {
        attached_ = true;
        note(QStringLiteral("GPRS attached"));
        return {kOk};
    }
    if (up == "AT+CGATT=0") {
        if (connected_)
            closeConnection();
        // Detaching also tears down the context and the server, so AT+CIFSR and the key's call-in
        // fail afterwards.
        attached_ = contextUp_ = serverRunning_ = false;
        note(QStringLiteral("GPRS detached"));
        return {kOk};
    }
    if (up.startsWith("AT+CIPCSGP=1,") || up.startsWith("AT+CGDCONT=") || up.startsWith("AT+CNMI="))
        return {kOk};
    if (up == "AT+CIPHEAD=1" || up == "AT+CIPHEAD=0") {
        header_ = up.endsWith('1');
        return {kOk};
    }
    if (up == "AT+CMGF=1" || up == "AT+CMGF=0") {
        textMode_ = up.endsWith('1');
        return {kOk};
    }
    if (up.startsWith("AT+CIPSERVER=1,")) {
        bool ok = false;
        const int port = arg("AT+CIPSERVER=1,").toInt(&ok);
        // The server needs GPRS attached and no server already running. The port must be 1 to
        // 65535.
        if (!ok || port <= 0 || port > 65535 || !attached_ || serverRunning_)
            return {kError};
        serverRunning_ = contextUp_ = true;
        serverPort_ = port;
        note(QStringLiteral("server listening on %1:%2").arg(options_.modemIp).arg(port));
        return {kOk, QByteArrayLiteral("\r\nSERVER OK\r\n")};  // two answers, a gap between them
    }
    if (up == "AT+CIPSERVER=0") {
        if (!serverRunning_)
            return {kError};
        serverRunning_ = false;
        return {kOk, QByteArrayLiteral("\r\nSERVER CLOSE\r\n")};
    }
    if (up == "AT+CIFSR")
        return {contextUp_ ? QByteArrayLiteral("\r\n") + options_.modemIp.toLatin1() + "\r\n" : kError};
    if (up == "AT+CIPSEND") {
        if (!connected_)
            return {kError};
        mode_ = Mode::TerminatedData;
        // The target key is fixed at the prompt, so the data goes to that key even if the
        // connection drops while it is being typed.
        dataKey_ = connectedKey_;
        data_.clear();
        return {kPrompt};
    }
    if (up.startsWith("AT+CIPSEND=")) {
        bool ok = false;
        const int n = arg("AT+CIPSEND=").toInt(&ok);
        if (!connected_ || !ok || n < 1 || n > kMaxSend)
            return {kError};
        mode_ = Mode::CountedData;
        dataKey_ = connectedKey_;
        dataLeft_ = n;
        data_.clear();
        return {kPrompt};
    }
    if (up == "AT+CIPCLOSE") {
        if (!connected_)
            return {kError};
        closeConnection();
        return {QByteArrayLiteral("\r\nCLOSE OK\r\n")};
    }
    if (up == "AT+CIPSHUT") {
        if (connected_)
            closeConnection();
        serverRunning_ = contextUp_ = false;
        note(QStringLiteral("server shut down"));
        return {QByteArrayLiteral("\r\nSHUT OK\r\n")};
    }
    if (up.startsWith("AT+CMGS=")) {
        const QByteArray to = quoted(command);
        if (!textMode_ || to.isEmpty())
            return {kError};
        smsTo_ = to;
        mode_ = Mode::SmsText;
        data_.clear();
        return {QByteArrayLiteral("\r\n") + kPrompt};
    }
    note(QStringLiteral("unknown command %1").arg(QString::fromLatin1(command)));
    return {kError};
}

void ModemRole::dataComplete()
{
    mode_ = Mode::Command;
    const QByteArray payload = std::exchange(data_, {});
    // A modem that echoes the data echoes it as it was typed.
    const QByteArray echo = options_.echoAfterJoin && connected_ ? payload : QByteArray();
    emitBurst(echo + QByteArrayLiteral("\r\nSEND OK\r\n"));
    // The payload goes to dataKey_ even if the connection has since closed. keyAnswers then sends
    // the replies by SMS.
    keyAnswers(dataKey_, keys_[std::size_t(dataKey_)].core.remotePayload(payload));
}

void ModemRole::smsComplete()
{
    mode_ = Mode::Command;
    const QByteArray text = std::exchange(data_, {});
    if (options_.smsConfirmDelayMs > 0) {
        // A slow network: the SMS is taken (and reaches the key) only this
        // long after its text. The modem works no other command meanwhile
        // (they wait their turn), but reports what happens, a late key's
        // CONNECT too.
        note(QStringLiteral("the SMS to %1 is confirmed after %2 ms (fault)")
                 .arg(QString::fromLatin1(smsTo_))
                 .arg(options_.smsConfirmDelayMs));
        busy_ = true;
        // The number is captured now, so a later AT+CMGS cannot change where this SMS goes.
        after(options_.smsConfirmDelayMs, [this, to = smsTo_, text] {
            smsSent(to, text);
            busy_ = false;
            receive(std::exchange(waiting_, {}));
            collectNotes();
        });
        return;
    }
    smsSent(smsTo_, text);
}

void ModemRole::smsSent(const QByteArray& to, const QByteArray& text)
{
    const int k = keyFor(to);
    // A refused SMS is answered with +CMS ERROR and never reaches the key.
    if (k >= 0 && keys_[std::size_t(k)].setup.cmsError) {
        note(QStringLiteral("SMS to %1 refused by the network (fault)").arg(QString::fromLatin1(to)));
        emitBurst(QByteArrayLiteral("\r\n+CMS ERROR: 500\r\n"));
        return;
    }
    // The reference runs from 1 to 255 and wraps: 255 % 255 + 1 gives 1.
    smsReference_ = smsReference_ % 255 + 1;
    emitBurst(QByteArrayLiteral("\r\n+CMGS: ") + QByteArray::number(smsReference_) + QByteArrayLiteral("\r\n") + kOk);
    note(QStringLiteral("SMS to %1: \"%2\"").arg(QString::fromLatin1(to), QString::fromLatin1(text)));
    if (k < 0) {
        note(QStringLiteral("no key has the number %1").arg(QString::fromLatin1(to)));
        return;
    }
    Key& key = keys_[std::size_t(k)];
    current_ = k;
    if (options_.fleet.isEmpty())
        key.number = to;  // the one key answers from whatever number was written to
    if (key.setup.unreachable) {
        note(QStringLiteral("%1 is switched off (fault)").arg(who(k)));
        return;
    }
    if (text.startsWith("ONLINE")) {
        // The key needs a while to get the message and to dial in.
        const int delay = key.setup.late ? options_.lateCallMs : key.setup.slow ? options_.slowCallMs : options_.connectDelayMs;
        after(delay, [this, k, text] {
            callIn(k, text);
            collectNotes();
        });
        return;
    }
    keyAnswers(k, key.core.smsCommand(text));
}

void ModemRole::callIn(int k, const QByteArray& text)
{
    const DeviceCore::CallIn c = keys_[std::size_t(k)].core.parseCallIn(text);
    if (!c.valid) {
        note(QStringLiteral("the key does not understand the call-in SMS"));
        return;
    }
    if (!c.passwordOk) {
        note(QStringLiteral("the key ignores a call-in with a wrong password"));
        return;
    }
    if (options_.noGprs) {
        note(QStringLiteral("the key has no GPRS service (fault)"));
        smsFromKey(k, reply::SmsNoGprs);
        return;
    }
    // The checks run in order: already connected, the server taken by another key, then a wrong
    // address or port. Each failure ends the call-in.
    if (connected_ && connectedKey_ == k) {
        note(QStringLiteral("the key is already connected"));
        return;
    }
    if (connected_) {
        // The server takes one connection: the key's call fails.
        note(QStringLiteral("%1 cannot get through: %2 is connected").arg(who(k), who(connectedKey_)));
        smsFromKey(k, reply::SmsCannotConnect);
        return;
    }
    // The key must dial the address the modem reports and the port the running server listens on.
    if (!serverRunning_ || c.address != options_.modemIp.toLatin1() || c.port != serverPort_) {
        note(QStringLiteral("the key cannot reach %1:%2").arg(QString::fromLatin1(c.address)).arg(c.port));
        smsFromKey(k, reply::SmsCannotConnect);
        return;
    }
    connected_ = true;
    connectedKey_ = k;
    note(QStringLiteral("%1 connected").arg(who(k)));
    emitBurst(QByteArrayLiteral("\r\nCONNECT\r\n"));
    int dropMs = options_.dropAfterMs;
    // A random range, when set, overrides dropAfterMs. A negative result means no timer ever drops
    // the connection.
    if (options_.dropMinMs >= 0)
        dropMs = std::uniform_int_distribution<int>(options_.dropMinMs, options_.dropMaxMs)(dropRng_);
    if (dropMs >= 0)
        dropTimer_ = after(dropMs, [this] {
            dropTimer_ = 0;
            dropConnection();
            collectNotes();
        });
}

void ModemRole::keyAnswers(int k, const DeviceCore::Answers& answers)
{
    QByteArray burst;
    for (const DeviceCore::Answer& a : answers) {
        if (a.delayMs > 0) {
            // A delayed answer is rerun with no delay, so when it fires it takes whichever path
            // holds at that time, the connection or SMS.
            after(a.delayMs, [this, k, a] {
                DeviceCore::Answer now = a;
                now.delayMs = 0;
                keyAnswers(k, {now});
                collectNotes();
            });
            continue;
        }
        // The check is made for each answer, so one batch can go partly by SMS if the connection
        // changes in between.
        if (!connected_ || connectedKey_ != k) {
            smsFromKey(k, a.bytes);  // without a connection the key answers by SMS
            continue;
        }
        // Each TCP segment from the key comes out under a receive header of
        // its own; two that arrive together reach the line in one burst.
        const auto segment = [this](const QByteArray& bytes) {
            // With CIPHEAD on, the 4 bytes "ABCD" become "\r\n+IPD,4:ABCD". With it off, the bytes
            // go out bare.
            return header_ ? QByteArrayLiteral("\r\n+IPD,") + QByteArray::number(bytes.size()) + ':' + bytes : bytes;
        };
        if (options_.splitIpd > 0 && a.bytes.size() > options_.splitIpd) {
            // The network cut the segment: each part under its own header,
            // far enough apart to reach the line in bursts of their own.
            note(QStringLiteral("the key's %1 bytes come in two segments (fault)").arg(a.bytes.size()));
            // The first part goes out with whatever was gathered so far. The second starts a new
            // burst, which may join later answers.
            emitBurst(std::exchange(burst, {}) + segment(a.bytes.left(options_.splitIpd)));
            burst += segment(a.bytes.mid(options_.splitIpd));
        } else {
            burst += segment(a.bytes);
        }
        if (!a.withNext)
            emitBurst(std::exchange(burst, {}));
    }
    // Flushes the burst left after the last answer, even one marked withNext.
    emitBurst(burst);
}

void ModemRole::smsFromKey(int k, const QByteArray& text)
{
    QByteArray body = text;
    // Trailing line ends are stripped, because the incoming-SMS frame adds its own CR LF after the
    // body.
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    // The timestamp is the clock's local time as yy/MM/dd,HH:mm:ss followed by a fixed "+12".
    const QByteArray stamp = clock_().toString(QStringLiteral("yy/MM/dd,HH:mm:ss")).toLatin1() + "+12";
    emitBurst(QByteArrayLiteral("\r\n+CMT: \"") + keys_[std::size_t(k)].number + QByteArrayLiteral("\",,\"") + stamp +
              QByteArrayLiteral("\"\r\n") + body + QByteArrayLiteral("\r\n"));
}

void ModemRole::dropConnection()
{
    // Only an open connection reports CLOSED; with none, the call does nothing.
    if (!connected_)
        return;
    closeConnection();
    note(QStringLiteral("the key's connection dropped"));
    emitBurst(QByteArrayLiteral("\r\nCLOSED\r\n"));
}

void ModemRole::closeConnection()
{
    connected_ = false;
    connectedKey_ = -1;
    // Cancelling the drop timer keeps an old timer from dropping a later connection.
    cancel(dropTimer_);
    dropTimer_ = 0;
    note(QStringLiteral("connection closed"));
}

void ModemRole::collectNotes()
{
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        // With a fleet, each key's notes carry its sim number so that the log tells the keys
        // apart.
        const QString prefix = options_.fleet.isEmpty() ? QString() : QString::fromLatin1(keys_[i].setup.sim) + QStringLiteral(": ");
        for (const QString& n : keys_[i].core.takeNotes())
            note(prefix + n);
    }
}

} // namespace sim
