/*
 * Turns the simulator's command-line arguments into an Options value, and reads the files that
 * some options name. parseOptions walks the arguments in order, takes each option's value from the
 * next argument and checks it with the small range parsers toInt, toShare and toRange. It returns
 * the first problem as text; an empty result means success, and only then is the caller's Options
 * written. Files are read while the options are parsed: readNumbers reads the --numbers file,
 * readFleet reads the --fleet file, parseFleetLine checks each of its lines, and readNumberCsv
 * reads the number lists those lines name. Each reader reports its problem with the file and line.
 * helpText holds the usage text for the same options.
 */
#include "options.h"

#include "device_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sim {

namespace {
// Accepts a whole decimal integer only within min to max, both ends included, and writes out only
// on success, so the caller's default survives a bad value. For example, "0" fails with min 1, and
// "600000" passes with max 600000.
bool toInt(const QString& text, int min, int max, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // QString::toInt clears ok for empty text, stray characters or a value beyond int, so all of
    // these fail here too.
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

// Parses the fraction taken by the --*-share options; out changes only when the value lies from 0
// to 1.
bool toShare(const QString& text, double& out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The test is written as a negated range so that NaN is refused too, since every comparison
    // with NaN is false.
    if (!ok || !(v >= 0.0 && v <= 1.0))
        return false;
    out = v;
    return true;
}

// "MIN:MAX" milliseconds, 0 <= MIN <= MAX.
bool toRange(const QString& text, int& min, int& max)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    int a = 0;
    int b = 0;
    // There must be exactly one colon, both ends must lie within a day in milliseconds, and MIN
    // must not exceed MAX. "200:800" gives 200 and 800, "300:300" gives a fixed time, and
    // "800:200" and "500" fail.
    if (parts.size() != 2 || !toInt(parts[0], 0, 86400000, a) || !toInt(parts[1], 0, 86400000, b) || a > b)
        return false;
    // min and max are written together and only after every check has passed.
    min = a;
    max = b;
    return true;
}
// The records of a list file: "DIGITS APARTMENT" a line, as "dump" writes
// them; a dump's other lines (password, block, apn, numbers) are skipped.
QString readNumbers(const QString& path, QList<StartNumber>& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("--numbers: cannot read \"%1\"").arg(path);
    // lineNo counts every line read, skipped ones included, so the number in an error points at
    // the right line of the file.
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        // simplified() trims the line and collapses runs of whitespace, so "  0123   7\n" splits
        // into exactly the words "0123" and "7".
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        // split always yields at least one element, so first() exists; an empty line or one not
        // starting with a digit is one of the dump's other lines and is passed over.
        if (words.first().isEmpty() || !(words.first().at(0) >= '0' && words.first().at(0) <= '9'))
            continue;
        // The length test seeds the flag, and the loop clears it at the first non-digit.
        bool digits = words.first().size() <= 10;
        for (const char c : words.first())
            digits = digits && c >= '0' && c <= '9';
        bool ok = false;
        // A record needs exactly two words; with any other count the apartment stays -1 and ok
        // stays false, so the line is refused below.
        const int apartment = words.size() == 2 ? words[1].toInt(&ok) : -1;
        // The first bad record ends the read with this message; records appended before it stay in
        // out.
        if (!digits || !ok || apartment < 0 || apartment > 0xFFFF)
            return QStringLiteral("--numbers: line %1 of \"%2\" is not \"DIGITS APARTMENT\" (at most 10 digits, "
                                  "the number without its first 8; an apartment from 0 to 65535)")
                .arg(lineNo)
                .arg(path);
        out << StartNumber{words.first(), apartment};
    }
    return {};
}

// A number-list file as the configurator writes it: a header line, then
// "NUMBER;APARTMENT" a line (a note may follow in a third cell), UTF-8 with
// a byte order mark. Lines whose first cell holds no digit are skipped.
QString readNumberCsv(const QString& path, QList<StartNumber>& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the number list \"%1\"").arg(path);
    QByteArray text = file.readAll();
    // Left in place, these three bytes would start the first line, so a file without a header
    // would lose its first record to the digit test below.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // Splitting on '\n' alone leaves a '\r' on lines written with CRLF; trimmed() removes it
    // before the cells are split.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].trimmed().split(';');
        // cell(c) is the c-th cell, trimmed; it is empty when the line has fewer cells, and one
        // pair of enclosing double quotes is removed, so "\"89161234567\"" becomes 89161234567.
        const auto cell = [&](qsizetype c) {
            QByteArray v = c < cells.size() ? cells[c].trimmed() : QByteArray();
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.mid(1, v.size() - 2).trimmed();
            return v;
        };
        const QByteArray number = cell(0);
        // The header line and blank lines have no leading digit, so they are skipped rather than
        // refused.
        if (number.isEmpty() || !(number.front() >= '0' && number.front() <= '9'))
            continue;
        const QByteArray apartment = cell(1);
        // An empty apartment cell is allowed and becomes 0 through toUInt below.
        const bool apartmentOk = apartment.isEmpty() || (allDigits(apartment) && apartment.toUInt() <= 0xFFFF);
        // The number needs 2 to 11 digits, so that at least one digit remains after the first is
        // dropped below.
        if (!allDigits(number) || number.size() < 2 || number.size() > 11 || !apartmentOk)
            return QStringLiteral("line %1 of the number list \"%2\" is not \"NUMBER;APARTMENT\" (up to 11 digits; "
                                  "an apartment from 0 to 65535)")
                .arg(i + 1)
                .arg(path);
        // mid(1) drops the first digit, giving the form readNumbers takes: "89161234567;12" is
        // stored as 9161234567 with apartment 12.
        out << StartNumber{number.mid(1), int(apartment.toUInt())};
    }
    return {};
}

// One line of a fleet file: "SIM;PASSWORD;DEVICE_NUMBER;NUMBERS;FLAGS", the
// last three may be left out or empty.
QString parseFleetLine(const QByteArray& line, const QDir& folder, FleetKey& key)
{
    // Fewer than two fields leaves no password, and more than five means too many semicolons.
    const QList<QByteArray> fields = line.split(';');
    if (fields.size() < 2 || fields.size() > 5)
        return QStringLiteral("not \"SIM;PASSWORD;DEVICE_NUMBER;NUMBERS;FLAGS\"");
    // field(i) is the trimmed field, or empty when the line stops short, so trailing fields that
    // are left out read like empty ones.
    const auto field = [&](qsizetype i) { return i < fields.size() ? fields[i].trimmed() : QByteArray(); };
    key.sim = field(0);
    // For example, 89161234567 passes, while 79161234567 or a ten-digit number fails.
    if (key.sim.size() != 11 || !allDigits(key.sim) || key.sim.front() != '8')
        return QStringLiteral("the SIM number \"%1\" is not 11 digits starting with 8").arg(QString::fromUtf8(key.sim));
    const QByteArray password = field(1);
    // The length limit is checked first because toUInt yields 0 when the digits overflow; without
    // it, a long run of digits would pass as 0.
    if (!allDigits(password) || password.size() > 5 || password.toUInt() > 0xFFFF)
        return QStringLiteral("the password \"%1\" is not a number from 0 to 65535").arg(QString::fromUtf8(password));
    key.password = std::uint16_t(password.toUInt());
    // An empty device field leaves key.deviceNumber at FleetKey's own default.
    if (const QByteArray device = field(2); !device.isEmpty()) {
        if (!allDigits(device) || device.size() > 5 || device.toUInt() > 0xFFFF)
            return QStringLiteral("the device number \"%1\" is not a number from 0 to 65535").arg(QString::fromUtf8(device));
        key.deviceNumber = std::uint16_t(device.toUInt());
    }
    // A field of digits is a count of generated numbers, stored in key.fill. Any other non-empty
    // field names a number-list CSV, whose records are appended to key.numbers.
    if (const QByteArray numbers = field(3); allDigits(numbers)) {
        if (numbers.size() > 5 || !toInt(QString::fromLatin1(numbers), 0, 10000, key.fill))
            return QStringLiteral("a count of numbers from 0 to 10000, not \"%1\"").arg(QString::fromUtf8(numbers));
    } else if (!numbers.isEmpty()) {
        // folder.filePath leaves an absolute name as it is and joins a relative one to the fleet
        // file's folder, not to the working directory.
        if (const QString problem = readNumberCsv(folder.filePath(QString::fromUtf8(numbers)), key.numbers); !problem.isEmpty())
            return problem;
    }
    // An empty or missing FLAGS field splits into one empty string, which the last branch lets
    // through; a flag named twice just sets its field again.
    for (const QByteArray& raw : field(4).split(',')) {
        const QByteArray flag = raw.trimmed();
        if (flag == "unreachable")
            key.unreachable = true;
        else if (flag == "slow")
            key.slow = true;
        else if (flag == "late")
            key.late = true;
        else if (flag == "full")
            key.full = true;
        else if (flag == "cms-error")
            key.cmsError = true;
        else if (!flag.isEmpty())
            return QStringLiteral("unknown flag \"%1\" (unreachable, slow, late, full or cms-error)").arg(QString::fromUtf8(flag));
    }
    return {};
}
} // namespace

// Reads a fleet file into FleetKey values. out receives the keys only when every line passed and
// at least one key was found; on any error it keeps what it held.
QString readFleet(const QString& path, QList<FleetKey>& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("--fleet: cannot read \"%1\"").arg(path);
    // The folder is kept so that CSV names in the NUMBERS field are read relative to the fleet
    // file.
    const QDir folder = QFileInfo(path).absoluteDir();
    QList<FleetKey> keys;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QByteArray line = file.readLine().trimmed();
        // After trimming, blank lines and lines starting with '#' count as comments.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        FleetKey key;
        QString problem = parseFleetLine(line, folder, key);
        // The duplicate check runs only when the line itself parsed, so the line's own problem is
        // the one reported; a SIM number already taken by an earlier line is refused.
        for (const FleetKey& k : keys)
            if (problem.isEmpty() && k.sim == key.sim)
                problem = QStringLiteral("the SIM number %1 is there twice").arg(QString::fromLatin1(key.sim));
        if (!problem.isEmpty())
            return QStringLiteral("--fleet: line %1 of \"%2\": %3").arg(lineNo).arg(path, problem);
        keys << key;
    }
    // A file holding only comments and blank lines is an error rather than an empty fleet.
    if (keys.isEmpty())
        return QStringLiteral("--fleet: \"%1\" names no key").arg(path);
    out = keys;
    return {};
}

// Returns the usage text for the options parseOptions accepts, with the defaults it states, as one
// string.
QString helpText()
{
    return QStringLiteral(
        "Usage: gsm-key-simulator [options]\n"
        "Plays the far end of the configurator's serial line on a pseudo-terminal.\n"
        "Prints \"PTY <path>\" as its first line, then logs the traffic on stderr.\n"
        "Ends on SIGTERM, SIGINT, or when stdin closes. Commands on stdin:\n"
        "alarm (the key reports its sensor), drop (the modem loses the key's connection),\n"
        "unplug MS (the cable is pulled for MS ms), dump FILE (the key's state to FILE;\n"
        "with --fleet each key's after a line \"key <SIM>\"), quit.\n"
        "\n"
        "  --role device|modem|bootloader  what is on the line (default device)\n"
        "  --demo                 the key starts with demo numbers and settings\n"
        "  --link PATH            also create the symlink PATH to the pseudo-terminal\n"
        "  --ignore-stdin         leave stdin alone: no commands, no stop when it closes\n"
        "                         (for running in the background)\n"
        "  --capacity N           numbers the key can keep (default 200)\n"
        "  --fill N               the key starts with N generated numbers more\n"
        "  --numbers FILE         the key starts with the records of FILE, \"DIGITS APARTMENT\" a line as\n"
        "                         dump writes them (DIGITS: the number without its first 8; fewer\n"
        "                         than 10 make a short number; a number may stand twice)\n"
        "  --corrupt-frame N      send number-list frame N (from 1) first with a wrong end marker\n"
        "  --readok WHEN          when the key says READOK after its list: ack (in answer to the\n"
        "                         last frame's acknowledgement, default), frame (in the same burst\n"
        "                         as the last frame) or late (see --readok-late)\n"
        "  --readok-late MS       how long after the last acknowledgement a late READOK comes\n"
        "                         (default 700)\n"
        "  --endless-list         the list never ends: a frame for every acknowledgement\n"
        "  --stray-readok         a late READOK of an earlier read comes right after every READ,\n"
        "                         before the list's first frame\n"
        "  --corrupt-config N     the first N configuration answers (CONFR) arrive with one byte\n"
        "                         of the block damaged\n"
        "  --stray-prompt         a lone bootloader prompt \">\" answers the first probe (\"CONFO\"),\n"
        "                         the key's word follows 200 ms later, as from a key whose\n"
        "                         bootloader prompted once more while its program started\n"
        "  --modem-ip A.B.C.D     the modem's address (default 10.64.12.34)\n"
        "  --error-at PREFIX      the modem answers the first command starting with PREFIX\n"
        "                         with ERROR (may be repeated)\n"
        "  --connect-delay MS     from the call-in SMS to the key's connection (default 1500)\n"
        "  --sms-confirm-delay MS the modem confirms an SMS (\"+CMGS: n\", OK) MS after its text and\n"
        "                         only then does the SMS go to the key; commands wait meanwhile, a\n"
        "                         late key's CONNECT is reported at once (default 0)\n"
        "  --drop-after MS        the key's connection drops this long after it came up\n"
        "  --no-gprs              the key answers the call-in SMS with \"No GPRS service\"\n"
        "  --echo-after-join      once the key has joined, the modem echoes the command lines and\n"
        "                         the data after AT+CIPSEND, whatever ATE0 said\n"
        "  --split-ipd N          what the key sends over the connection comes under two +IPD\n"
        "                         headers in two bursts when longer than N bytes (the first N\n"
        "                         bytes, then the rest)\n"
        "  --fleet FILE           modem: several keys behind it, one a line of FILE:\n"
        "                         SIM;PASSWORD;DEVICE_NUMBER;NUMBERS;FLAGS\n"
        "                         SIM: the key's number, 11 digits from 8; the SMS \"ONLINE\" to it\n"
        "                         with PASSWORD (0 to 65535) makes that key call; DEVICE_NUMBER: its\n"
        "                         block's device number (default 1); NUMBERS: a count of generated\n"
        "                         numbers, or a number-list CSV as \"gsm-key numbers read\" writes it\n"
        "                         (relative to FILE's folder); FLAGS, comma-separated: unreachable\n"
        "                         (never calls), slow (calls after --slow-call), late (calls after\n"
        "                         --late-call), full (\"ADD\" answers \"FULL\"), cms-error (the modem\n"
        "                         answers the SMS to it with \"+CMS ERROR: 500\"). The last three\n"
        "                         fields may be left out; blank lines and lines from # are skipped.\n"
        "                         An SMS to a number no key has is sent, and nobody calls.\n"
        "  --slow-call MS         how long a slow key takes to call (default 90000)\n"
        "  --late-call MS         how long a late key takes to call (default 150000)\n"
        "  --slow-command MS      how long AT+CIPSHUT and AT+CGATT=0 take (default 1000);\n"
        "                         commands that come meanwhile wait their turn\n"
        "  --modem-silent-from PREFIX[:N]\n"
        "                         the modem falls silent at the Nth command starting with PREFIX\n"
        "                         (default the first): from there on it answers nothing at all,\n"
        "                         that command included, and reports nothing more (no CONNECT,\n"
        "                         CLOSED, +CMT or +IPD), as a modem whose firmware hung\n"
        "  --fail-checksum N      the bootloader refuses the first N packets (a large N: it\n"
        "                         answers \"@\" to every packet)\n"
        "  --refuse-block N       the bootloader refuses every packet of block N (numbered on the\n"
        "                         wire, from 0), as many times as it comes: a flash page it cannot write\n"
        "  --lose-end-marker      the end marker is lost on the line: the bootloader never sees it,\n"
        "                         goes on waiting for a block (and refuses the bytes that come\n"
        "                         instead) and the key's program never starts\n"
        "  --bootloader-version N the version byte after \"GC\" (default 2)\n"
        "  --prompt-interval MS   the bootloader's prompt period (default 500)\n"
        "  --image-out FILE       write the received firmware image to FILE\n"
        "  --corrupt-share P      damage this share (0 to 1) of the number-list frames: a flipped\n"
        "                         bit, a lost byte, a cut tail, or split in two bursts\n"
        "  --late-share P         send this share of the answers late (see --late)\n"
        "  --late MS              how late a late answer comes (default 60000)\n"
        "  --silent-share P       never send this share of the answers\n"
        "  --damage-share P       damage this share of all answers: a flipped bit, a cut tail, or\n"
        "                         split in two pieces 40 to 120 ms apart\n"
        "  --twice-share P        send this share of the answers twice\n"
        "  --mishear-share P      hear this share of the configurator's writes damaged: a flipped\n"
        "                         bit, a cut tail, or not at all\n"
        "  --lie-share P          the key confirms this share of its changes (ADD, DEL, ERASE,\n"
        "                         CONFW, CHPASS) without making them\n"
        "  --stray-every MS       every MS ms a stray word goes out: READOK, OK, ERROR, CONFW,\n"
        "                         CLOSED, a piece of \"+IPD\", \">\", \"!\" or \"@\"\n"
        "  --seed N               seed of the fault draws (default 1)\n"
        "  --unplug-every MS      pull the cable every MS ms (with --link it comes back there)\n"
        "  --unplug-random MIN:MAX  pull the cable MIN to MAX ms after it came back\n"
        "  --unplug-for MS        how long a pulled cable stays out (default 2000)\n"
        "  --drop-random MIN:MAX  modem: the key's connection drops MIN to MAX ms after it came up\n"
        "  --reply-delay MS       quiet input before an answer goes out (default 30)\n"
        "  --gap MS               quiet between two answers (default 150)\n");
}

QString parseOptions(const QStringList& args, Options& out)
{
    // All work happens on a default Options; out is assigned only at the end, so a failing call
    // leaves the caller's value untouched.
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // value() consumes the next argument as this option's value by advancing i, so the loop
        // resumes after it. At the end of the list it returns false, and the option reports that
        // it needs a value.
        const auto value = [&](QString& v) -> bool {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        // number() chains value() and toInt: "--gap 150" sets 150, while "--gap" alone or "--gap
        // -5" fails and returns the option's message.
        const auto number = [&](int min, int max, int& v) -> bool {
            QString text;
            return value(text) && toInt(text, min, max, v);
        };
        QString text;
        if (a == QLatin1String("--role")) {
            if (!value(text))
                return QStringLiteral("--role needs a value");
            if (text == QLatin1String("device"))
                o.role = RoleKind::Device;
            else if (text == QLatin1String("modem"))
                o.role = RoleKind::Modem;
            else if (text == QLatin1String("bootloader"))
                o.role = RoleKind::Bootloader;
            else
                return QStringLiteral("unknown role \"%1\" (device, modem or bootloader)").arg(text);
        } else if (a == QLatin1String("--demo")) {
            o.demo = true;
        } else if (a == QLatin1String("--ignore-stdin")) {
            o.ignoreStdin = true;
        } else if (a == QLatin1String("--no-gprs")) {
            o.noGprs = true;
        } else if (a == QLatin1String("--link")) {
            // An option given twice overwrites its value; --error-at accumulates, and --numbers
            // appends to the records already read.
            if (!value(o.link) || o.link.isEmpty())
                return QStringLiteral("--link needs a path");
        } else if (a == QLatin1String("--image-out")) {
            if (!value(o.imageOut) || o.imageOut.isEmpty())
                return QStringLiteral("--image-out needs a file name");
        } else if (a == QLatin1String("--modem-ip")) {
            if (!value(o.modemIp) || o.modemIp.isEmpty() || o.modemIp.size() > 15)
                return QStringLiteral("--modem-ip needs an address of at most 15 characters");
        } else if (a == QLatin1String("--error-at")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("--error-at needs a command prefix");
            // Prefixes are stored in upper case, so "at+cipsend" and "AT+CIPSEND" give the same
            // entry.
            o.errorAt << text.toUpper();
        } else if (a == QLatin1String("--fill")) {
            if (!number(0, 10000, o.fill))
                return QStringLiteral("--fill needs a number from 0 to 10000");
        } else if (a == QLatin1String("--numbers")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("--numbers needs a file name");
            // readNumbers appends to o.numbers, so several --numbers files add up, and a number
            // may stand in more than one of them.
            if (const QString problem = readNumbers(text, o.numbers); !problem.isEmpty())
                return problem;
        } else if (a == QLatin1String("--capacity")) {
            if (!number(0, 10000, o.capacity))
                return QStringLiteral("--capacity needs a number from 0 to 10000");
        } else if (a == QLatin1String("--corrupt-frame")) {
            if (!number(0, 1000, o.corruptFrame))
                return QStringLiteral("--corrupt-frame needs a frame number");
        } else if (a == QLatin1String("--readok")) {
            if (!value(text))
                return QStringLiteral("--readok needs a value");
            if (text == QLatin1String("ack"))
                o.readok = Options::Readok::AfterAck;
            else if (text == QLatin1String("frame"))
                o.readok = Options::Readok::WithFrame;
            else if (text == QLatin1String("late"))
                o.readok = Options::Readok::Late;
            else
                return QStringLiteral("unknown --readok \"%1\" (ack, frame or late)").arg(text);
        } else if (a == QLatin1String("--readok-late")) {
            if (!number(0, 600000, o.readokLateMs))
                return QStringLiteral("--readok-late needs milliseconds");
        } else if (a == QLatin1String("--stray-readok")) {
            o.strayReadok = true;
        } else if (a == QLatin1String("--corrupt-config")) {
            if (!number(0, 1000000, o.corruptConfig))
                return QStringLiteral("--corrupt-config needs a count");
        } else if (a == QLatin1String("--echo-after-join")) {
            o.echoAfterJoin = true;
        } else if (a == QLatin1String("--split-ipd")) {
            if (!number(0, 1460, o.splitIpd))
                return QStringLiteral("--split-ipd needs a byte count from 0 to 1460");
        } else if (a == QLatin1String("--endless-list")) {
            o.endlessList = true;
        } else if (a == QLatin1String("--stray-prompt")) {
            o.strayPrompt = true;
        } else if (a == QLatin1String("--connect-delay")) {
            if (!number(0, 600000, o.connectDelayMs))
                return QStringLiteral("--connect-delay needs milliseconds");
        } else if (a == QLatin1String("--sms-confirm-delay")) {
            if (!number(0, 600000, o.smsConfirmDelayMs))
                return QStringLiteral("--sms-confirm-delay needs milliseconds");
        } else if (a == QLatin1String("--fleet")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("--fleet needs a file name");
            // readFleet replaces o.fleet as a whole, so with two --fleet options the last file
            // read is the fleet.
            if (const QString problem = readFleet(text, o.fleet); !problem.isEmpty())
                return problem;
        } else if (a == QLatin1String("--slow-call")) {
            if (!number(0, 86400000, o.slowCallMs))
                return QStringLiteral("--slow-call needs milliseconds");
        } else if (a == QLatin1String("--late-call")) {
            if (!number(0, 86400000, o.lateCallMs))
                return QStringLiteral("--late-call needs milliseconds");
        } else if (a == QLatin1String("--slow-command")) {
            if (!number(0, 600000, o.slowCommandMs))
                return QStringLiteral("--slow-command needs milliseconds");
        } else if (a == QLatin1String("--modem-silent-from")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("--modem-silent-from needs a command prefix");
            // lastIndexOf finds the last colon, so a prefix that itself holds a colon still takes
            // a count: "AT+X:Y:2" gives "AT+X:Y" and 2.
            const qsizetype colon = text.lastIndexOf(u':');
            bool ok = true;
            // The test is colon > 0 rather than colon >= 0, so a colon at the very start stays
            // part of the prefix, and the count is then 1. Without a colon the count is also 1; a
            // count that does not parse, or one below 1, is refused.
            o.silentFromCount = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 1;
            if (!ok || o.silentFromCount < 1)
                return QStringLiteral("--modem-silent-from needs PREFIX or PREFIX:N with N from 1");
            // For example, "at+cipsend:3" gives the prefix "AT+CIPSEND" and the count 3.
            o.silentFrom = (colon > 0 ? text.left(colon) : text).toUpper();
        } else if (a == QLatin1String("--drop-after")) {
            if (!number(0, 86400000, o.dropAfterMs))
                return QStringLiteral("--drop-after needs milliseconds");
        } else if (a == QLatin1String("--fail-checksum")) {
            if (!number(0, 1000000, o.failChecksum))
                return QStringLiteral("--fail-checksum needs a count");
        } else if (a == QLatin1String("--refuse-block")) {
            // Block numbers run from 0 to 0xFFFE.
            if (!number(0, 0xFFFE, o.refuseBlock))
                return QStringLiteral("--refuse-block needs a block number from 0");
        } else if (a == QLatin1String("--lose-end-marker")) {
            o.loseEndMarker = true;
        } else if (a == QLatin1String("--bootloader-version")) {
            if (!number(0, 255, o.bootloaderVersion))
                return QStringLiteral("--bootloader-version needs a number from 0 to 255");
        } else if (a == QLatin1String("--prompt-interval")) {
            // The prompt period has a floor of 10 ms, unlike most times here, which may be 0.
            if (!number(10, 600000, o.promptIntervalMs))
                return QStringLiteral("--prompt-interval needs milliseconds (at least 10)");
        } else if (a == QLatin1String("--corrupt-share") || a == QLatin1String("--late-share")
                   || a == QLatin1String("--silent-share") || a == QLatin1String("--damage-share")
                   || a == QLatin1String("--twice-share") || a == QLatin1String("--mishear-share")
                   || a == QLatin1String("--lie-share")) {
            // One branch serves all seven share options by binding share to the matching field.
            // silentShare is the last choice and is reached only for --silent-share, because the
            // condition above admits only these seven names.
            double& share = a == QLatin1String("--corrupt-share")   ? o.corruptShare
                            : a == QLatin1String("--late-share")    ? o.lateShare
                            : a == QLatin1String("--damage-share")  ? o.damageShare
                            : a == QLatin1String("--twice-share")   ? o.twiceShare
                            : a == QLatin1String("--mishear-share") ? o.mishearShare
                            : a == QLatin1String("--lie-share")     ? o.lieShare
                                                                    : o.silentShare;
            if (!value(text) || !toShare(text, share))
                return QStringLiteral("%1 needs a share from 0 to 1").arg(a);
        } else if (a == QLatin1String("--stray-every")) {
            // --stray-every and --unplug-every start at 1 ms, so 0 is refused rather than accepted
            // as a period.
            if (!number(1, 86400000, o.strayEveryMs))
                return QStringLiteral("--stray-every needs milliseconds");
        } else if (a == QLatin1String("--late")) {
            if (!number(0, 86400000, o.lateMs))
                return QStringLiteral("--late needs milliseconds");
        } else if (a == QLatin1String("--seed")) {
            // The seed is read as a non-negative int, up to 2147483647, and then stored unsigned.
            int seed = 0;
            if (!number(0, 2147483647, seed))
                return QStringLiteral("--seed needs a number");
            o.seed = unsigned(seed);
        } else if (a == QLatin1String("--unplug-every")) {
            if (!number(1, 86400000, o.unplugEveryMs))
                return QStringLiteral("--unplug-every needs milliseconds");
        } else if (a == QLatin1String("--unplug-random")) {
            // On a bad MIN:MAX both fields keep their earlier values, since toRange writes only on
            // success.
            if (!value(text) || !toRange(text, o.unplugMinMs, o.unplugMaxMs))
                return QStringLiteral("--unplug-random needs MIN:MAX milliseconds");
        } else if (a == QLatin1String("--unplug-for")) {
            if (!number(0, 86400000, o.unplugForMs))
                return QStringLiteral("--unplug-for needs milliseconds");
        } else if (a == QLatin1String("--drop-random")) {
            if (!value(text) || !toRange(text, o.dropMinMs, o.dropMaxMs))
                return QStringLiteral("--drop-random needs MIN:MAX milliseconds");
        } else if (a == QLatin1String("--reply-delay")) {
            if (!number(0, 10000, o.replyDelayMs))
                return QStringLiteral("--reply-delay needs milliseconds");
        } else if (a == QLatin1String("--gap")) {
            if (!number(0, 10000, o.gapMs))
                return QStringLiteral("--gap needs milliseconds");
        } else {
            // Anything else stops parsing with this message, including a value with no option
            // before it.
            return QStringLiteral("unknown option \"%1\"").arg(a);
        }
    }
    // The check runs after the loop so that --fleet and --role may come in either order.
    if (!o.fleet.isEmpty() && o.role != RoleKind::Modem)
        return QStringLiteral("--fleet needs --role modem");
    out = o;
    return {};
}

} // namespace sim
