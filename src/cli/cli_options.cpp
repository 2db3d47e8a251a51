/*
 * Turns a command line into one Command, or into a usage error with a single line of text. parse
 * answers help and version wherever they stand before "--". Otherwise scan splits the options from
 * the words, and findVerb matches the first one or two words against the verb table. The verb's
 * arguments and then each option's value are then checked in a fixed order, and the first problem
 * met is the error returned. kOptions is indexed by Opt, and the fleet-only options are exactly
 * those from Opt::Dir on, so the order of both tables matters. usage() prints the grammar with the
 * factory defaults filled in.
 */
#include "cli/cli_options.h"

#include "engine/values/key_number.h"
#include "engine/files/fleet_report.h"
#include "engine/files/one_line.h"
#include "engine/values/plural.h"
#include "engine/values/phone_number.h"
#include "engine/values/rates.h"
#include "engine/values/texts.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace cli {
namespace {

// ------------------------------------------------------------------ the grammar

enum class OutputRule { Forbidden, Optional, Required };

// One row of the grammar: the command words, the usage names of its positional arguments, and
// whether -o is refused, allowed or needed.
struct VerbSpec {
    Verb verb;
    const char* words;      // the command words, blank-separated
    QStringList argNames;   // as the usage names them
    // Arguments past this count are optional. parse reports a missing one by argNames at the count
    // given, so required must not exceed the size of argNames.
    int required;           // how many of argNames must be given
    OutputRule output;
    // Only firmware write sets this, and parse refuses it together with --modem.
    bool cableOnly = false; // makes no sense through a modem
};

// Built on the first call and kept for the program's life. findVerb walks the rows in this order.
const std::array<VerbSpec, 18>& verbs()
{
    static const std::array<VerbSpec, 18> table{{
        {Verb::Probe, "probe", {}, 0, OutputRule::Forbidden},
        {Verb::NumbersRead, "numbers read", {}, 0, OutputRule::Optional},
        {Verb::NumbersAdd, "numbers add", {"NUMBER", "APT"}, 1, OutputRule::Forbidden},
        {Verb::NumbersDelete, "numbers delete", {"NUMBER"}, 1, OutputRule::Forbidden},
        {Verb::NumbersErase, "numbers erase", {}, 0, OutputRule::Forbidden},
        {Verb::NumbersSync, "numbers sync", {"FILE"}, 1, OutputRule::Forbidden},
        {Verb::NumbersCheck, "numbers check", {"FILE"}, 1, OutputRule::Forbidden},
        {Verb::ConfigRead, "config read", {}, 0, OutputRule::Required},
        {Verb::ConfigWrite, "config write", {"FILE"}, 1, OutputRule::Forbidden},
        {Verb::ConfigShow, "config show", {"FILE"}, 1, OutputRule::Forbidden},
        {Verb::Password, "password", {"NEW"}, 1, OutputRule::Forbidden},
        {Verb::Apn, "apn", {"OPERATOR"}, 1, OutputRule::Forbidden},
        {Verb::FirmwareWrite, "firmware write", {"IMAGE"}, 1, OutputRule::Forbidden, true},
        {Verb::Backup, "backup", {}, 0, OutputRule::Required},
        {Verb::Restore, "restore", {"FILE"}, 1, OutputRule::Forbidden},
        {Verb::FleetCheck, "fleet check", {"FLEET"}, 1, OutputRule::Forbidden},
        {Verb::FleetBackup, "fleet backup", {"FLEET"}, 1, OutputRule::Forbidden},
        {Verb::FleetSync, "fleet sync", {"FLEET"}, 1, OutputRule::Forbidden},
    }};
    return table;
}

// Options with their spelling; a flag takes no value.
enum class Opt {
    // The order is that of kOptions and also splits the grammar: every option from Dir on belongs
    // to the fleet commands only, as fleetOnly shows.
    Port, Baud, Password, Modem, DeviceNumber, ServerPort, ModemOperator, DeviceOperator, Wait, Output, Yes, Delete,
    Dir, CreateDir, Only, Retry, CallWait, Report, OnlyFailed, SkipBad, NoBackup, AllowMassDelete, ModemWait,
    ServerPorts,
};

// How an option is spelled and whether it takes a value. A long name takes its value after "=",
// and any option can take it from the next word.
struct OptSpec {
    Opt opt;
    const char* name;
    bool takesValue;
};

// Row i must describe Opt value i. The static_assert below checks this, and bad() and the fleet
// loop index this array by Opt.
constexpr std::array<OptSpec, 24> kOptions{{
    {Opt::Port, "--port", true},
    {Opt::Baud, "--baud", true},
    {Opt::Password, "--password", true},
    {Opt::Modem, "--modem", false},
    {Opt::DeviceNumber, "--device-number", true},
    {Opt::ServerPort, "--server-port", true},
    {Opt::ModemOperator, "--modem-operator", true},
    {Opt::DeviceOperator, "--device-operator", true},
    {Opt::Wait, "--wait", true},
    {Opt::Output, "-o", true},
    {Opt::Yes, "--yes", false},
    {Opt::Delete, "--delete", false},
    {Opt::Dir, "-d", true},
    {Opt::CreateDir, "--create-dir", false},
    {Opt::Only, "--only", true},
    {Opt::Retry, "--retry", true},
    {Opt::CallWait, "--call-wait", true},
    {Opt::Report, "--report", true},
    {Opt::OnlyFailed, "--only-failed", true},
    {Opt::SkipBad, "--skip-bad", false},
    {Opt::NoBackup, "--no-backup", false},
    {Opt::AllowMassDelete, "--allow-mass-delete", false},
    {Opt::ModemWait, "--modem-wait", true},
    {Opt::ServerPorts, "--server-ports", true},
}};

// The fleet commands' own options.
bool fleetOnly(Opt opt)
{
    // Depends on the enum's order: Dir and every option after it, down to ServerPorts, count as
    // fleet options, and so would any option added after ServerPorts.
    return opt >= Opt::Dir;
}

// kOptions is indexed by Opt.
static_assert([] {
    // Fails the build as soon as a row stands away from its enum position.
    for (std::size_t i = 0; i < kOptions.size(); ++i)
        if (std::size_t(kOptions[i].opt) != i)
            return false;
    return true;
}());

// A linear search by exact spelling. "--port=x" must be split at "=" before the search, and a
// prefix such as "--po" finds nothing.
const OptSpec* findOption(const QString& name)
{
    for (const OptSpec& s : kOptions)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

bool isHelp(const QString& a) { return a == QLatin1String("-h") || a == QLatin1String("--help"); }
bool isVersion(const QString& a) { return a == QLatin1String("--version"); }

// scan uses this to decide whether the word after a value option is that option's value. A known
// option name never is; anything else, even "-x", is taken as the value.
bool isKnownName(const QString& a) { return findOption(a) || isHelp(a) || isVersion(a); }

// A word that begins with "-" but is a negative number is an argument
// (a wrong apartment, say), so that its own check explains the problem.
bool looksLikeOption(const QString& a)
{
    // Examples: "-5" and "-" are arguments, while "-o" and "--" look like options; scan then
    // handles "--" as the end of the options.
    return a.size() > 1 && a.startsWith(u'-') && !(a.at(1) >= u'0' && a.at(1) <= u'9');
}

// What the user typed, in quotes, on one line however it was typed.
QString quoted(const QString& s) { return u'"' + oneLine(s) + u'"'; }

// ------------------------------------------------------------------ value checks

bool allAsciiDigits(const QString& s)
{
    // Only ASCII 0 to 9 count, so signs, blanks and digits of other scripts are refused. An empty
    // text is not a number.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A whole decimal number from lo to hi, digits only (leading zeros allowed).
std::optional<int> number(const QString& s, int lo, int hi)
{
    if (!allAsciiDigits(s))
        return std::nullopt;
    // Leading zeros are dropped, but one digit always stays: "0000" becomes "0" and "007" becomes
    // "7" before the length check.
    QString significant = s;
    while (significant.size() > 1 && significant.startsWith(u'0'))
        significant.remove(0, 1);
    // More than nine significant digits could overflow int in toInt. This check keeps every
    // accepted text at or below 999999999.
    if (significant.size() > 9)
        return std::nullopt;
    const int v = significant.toInt();
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

// "" when text is a telephone number the key takes, else why not.
QString phoneProblem(const QString& text, QString* digits)
{
    // The normalised digits are written back even when there is a problem, so the caller's field
    // holds them either way. The switch maps each phone::Problem to its message.
    const phone::Normalised n = phone::normalise(text);
    *digits = n.digits;
    switch (n.problem) {
    case phone::Problem::None:
        return {};
    case phone::Problem::Empty:
        return texts::kNoDigits;
    case phone::Problem::BadCharacter:
        return texts::kOnlyDigitsAllowed;
    case phone::Problem::WrongLength:
        return texts::kDigitsNeed11
            .arg(ru::count(n.digits.size(), texts::kDigitOne, texts::kDigitFew, texts::kDigitMany));
    }
    // Reached only for a Problem value that the switch does not list, which then counts as no
    // problem.
    return {};
}

std::optional<int> operatorIndex(const QString& name)
{
    // Names match without regard to case, so "MTS" is "mts". The result is 0, 1 or 2, in the order
    // beeline, mts, tele2.
    const QString n = name.toLower();
    if (n == QLatin1String("beeline"))
        return 0;
    if (n == QLatin1String("mts"))
        return 1;
    if (n == QLatin1String("tele2"))
        return 2;
    return std::nullopt;
}

QString rateList()
{
    // Every baud rate of kRates, in table order, joined with ", " for the unknown-speed message.
    QStringList rates;
    for (const RateEntry& r : kRates)
        rates << QString::number(r.baud);
    return rates.join(QStringLiteral(", "));
}

// Seconds as a whole or decimal number ("10", "2.5", "0,5"), in milliseconds
// rounded up; more than zero and at most a day.
std::optional<int> waitMs(const QString& text)
{
    QString t = text;
    t.replace(u',', u'.');
    const qsizetype dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    const QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    // Comma and point both work as the decimal separator. The whole part may be empty, so ".5" is
    // half a second, but a separator needs digits after it, so "5." and "." are refused. Signs,
    // exponents and blanks fail the digit checks.
    if ((whole.isEmpty() && fraction.isEmpty()) || (!whole.isEmpty() && !allAsciiDigits(whole))
        || (dot >= 0 && !allAsciiDigits(fraction)))
        return std::nullopt;
    bool ok = false;
    const double seconds = t.toDouble(&ok);
    // !(seconds > 0) also refuses zero, and the upper bound is one day. Example: "2.5" gives 2500,
    // and "0,0001" gives 0.1, rounded up to 1. The small epsilon keeps floating-point error just
    // above a whole millisecond from adding an extra one.
    if (!ok || !(seconds > 0) || seconds > 86400)
        return std::nullopt;
    // A wait far below a millisecond is still more than zero: at least 1 ms.
    return std::max(1, int(std::ceil(seconds * 1000 - 1e-6)));
}

// ------------------------------------------------------------------ the parse

struct Scan {
    // values holds the last value of each option, keyed by int(Opt); for --port it holds the first
    // value, and every later --port goes to ports instead.
    QStringList positional;
    QHash<int, QString> values;  // Opt -> its value ("" for a flag)
    QStringList only;            // every --only, in order
    QStringList ports;           // every --port, in order
};

// Every usage problem, from scan to the final checks, leaves through here, with outcome
// UsageError, one error text and a default Command.
Parsed fail(const QString& error)
{
    Parsed p;
    p.outcome = Outcome::UsageError;
    p.error = error;
    return p;
}

// Separates options from the command words and arguments; an unknown
// option, a missing value or an option given twice ends it with a problem.
QString scan(const QStringList& args, Scan* out)
{
    // After "--" every word is positional, even one that starts with "-", so such an argument can
    // still be passed.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (optionsEnded || !looksLikeOption(a)) {
            out->positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Only long options take "--name=value". A short one such as "-o=x" is looked up whole and
        // reported as unknown.
        const qsizetype eq = a.startsWith(QLatin1String("--")) ? a.indexOf(u'=') : -1;
        const QString name = eq < 0 ? a : a.left(eq);
        const OptSpec* rule = findOption(name);
        if (!rule)
            return texts::kUnknownOption.arg(quoted(name));
        QString value;
        // A flag with "=value" is refused. A value option takes the text after "=", even when that
        // text is empty. Otherwise it takes the next word, unless that word is a known option
        // name: "--port --modem" reports the missing value, while "--port -x" takes "-x".
        if (!rule->takesValue) {
            if (eq >= 0)
                return texts::kOptionTakesNoValue.arg(name);
        } else if (eq >= 0) {
            value = a.mid(eq + 1);
        } else if (i + 1 < args.size() && !isKnownName(args.at(i + 1))) {
            value = args.at(++i);
        } else {
            return texts::kOptionNeedsValue.arg(name);
        }
        const int key = int(rule->opt);
        // --only values are gathered in order and also land in values, so has(Opt::Only) sees
        // them. A flag given twice falls through to the insert below without complaint.
        if (rule->opt == Opt::Only)
            out->only << value;
        else if (rule->opt == Opt::Port && out->values.contains(key)) {
            // The first --port stays in values, and every later one is kept in ports. parse
            // refuses those later ports outside the fleet runs.
            out->ports << value;  // a fleet's modems; any other command refuses a second
            continue;
        } else if (rule->takesValue && out->values.contains(key))
            return texts::kOptionTwice.arg(name);
        out->values.insert(key, value);
    }
    return {};
}

const VerbSpec* findVerb(const QStringList& positional, qsizetype* used, QString* problem)
{
    if (positional.isEmpty()) {
        *problem = texts::kNoCommand;
        return nullptr;
    }
    const QString first = positional.at(0);
    // hasSubcommands tells whether the first word names a group such as "numbers", so the error
    // can list that group's subcommands instead of calling the word unknown.
    bool hasSubcommands = false;
    QStringList subcommands;
    for (const VerbSpec& v : verbs()) {
        const QStringList words = QString::fromLatin1(v.words).split(u' ');
        if (words.at(0) != first)
            continue;
        // A one-word verb such as "probe" uses only its first word; every word after it counts as
        // an argument.
        if (words.size() == 1) {
            *used = 1;
            return &v;
        }
        hasSubcommands = true;
        subcommands << words.at(1);
        // Example: "numbers read" matches on its second word and uses two. "numbers" alone gets
        // the subcommand-needed message listing read, add, delete, erase, sync and check, and
        // "numbers foo" is reported as the unknown command "numbers foo".
        if (positional.size() > 1 && positional.at(1) == words.at(1)) {
            *used = 2;
            return &v;
        }
    }
    if (!hasSubcommands)
        *problem = texts::kUnknownCommand.arg(quoted(first));
    else if (positional.size() < 2)
        *problem = texts::kSubcommandNeeded.arg(quoted(first), subcommands.join(QStringLiteral(", ")));
    else
        *problem = texts::kUnknownCommand.arg(quoted(first + u' ' + positional.at(1)));
    return nullptr;
}

}  // namespace

// The checks run in a fixed order, and the first problem found is the one returned. Moving a check
// therefore changes which message a line with several mistakes gets.
Parsed parse(const QStringList& arguments)
{
    // Help and version are answered whatever else the line holds.
    for (const QString& a : arguments) {
        // Help is searched for before version, so "--version --help" shows help. Neither is looked
        // for after "--", where it is an ordinary argument.
        if (a == QLatin1String("--"))
            break;
        if (isHelp(a)) {
            Parsed p;
            p.outcome = Outcome::Help;
            return p;
        }
    }
    for (const QString& a : arguments) {
        if (a == QLatin1String("--"))
            break;
        if (isVersion(a)) {
            Parsed p;
            p.outcome = Outcome::Version;
            return p;
        }
    }

    // Options may stand anywhere among the command words; scan has removed all of them before the
    // verb is matched.
    Scan s;
    if (const QString problem = scan(arguments, &s); !problem.isEmpty())
        return fail(problem);

    qsizetype used = 0;
    QString problem;
    const VerbSpec* rule = findVerb(s.positional, &used, &problem);
    if (!rule)
        return fail(problem);

    Command c;
    c.verb = rule->verb;
    c.words = s.positional.mid(0, used);
    c.arguments = s.positional.mid(used);
    const QString verbName = quoted(c.words.join(u' '));
    // Example: "numbers add" with no argument reports NUMBER missing, and "numbers delete 123 4"
    // reports "4" as extra.
    if (c.arguments.size() < rule->required)
        return fail(texts::kArgumentMissing.arg(verbName, rule->argNames.at(c.arguments.size())));
    if (c.arguments.size() > rule->argNames.size())
        return fail(texts::kExtraArgument.arg(quoted(c.arguments.at(rule->argNames.size())), verbName));

    // The command's own arguments.
    switch (c.verb) {
    case Verb::NumbersAdd:
    case Verb::NumbersDelete: {
        // Both verbs fill c.number with the normalised digits. The apartment is optional but, when
        // given, must be a whole number from 0 to kMaxApartment.
        if (const QString why = phoneProblem(c.arguments.at(0), &c.number); !why.isEmpty())
            return fail(texts::kNumberProblem.arg(quoted(c.arguments.at(0)), why));
        if (c.arguments.size() > 1) {
            c.apartment = number(c.arguments.at(1), 0, kMaxApartment);
            if (!c.apartment)
                return fail(texts::kApartmentOutOfRange.arg(quoted(c.arguments.at(1))).arg(kMaxApartment));
        }
        break;
    }
    case Verb::Password: {
        // As many digits as the window's box takes and the key's call-in SMS carries.
        const QString& typed = c.arguments.at(0);
        // The length is checked on the text as typed. A text longer than kMaxNewPasswordDigits is
        // refused even when its value would fit; otherwise "007" is stored as the value 7 and the
        // text "7".
        const std::optional<int> v = typed.size() <= kMaxNewPasswordDigits ? number(typed, 0, 9999) : std::nullopt;
        if (!v)
            return fail(texts::kNewPasswordDigits.arg(quoted(typed)).arg(kMaxNewPasswordDigits));
        c.newPasswordValue = quint16(*v);
        c.newPassword = QString::number(*v);
        break;
    }
    case Verb::Apn: {
        // The operator name is resolved case-insensitively. A --device-operator given later must
        // agree with it.
        const std::optional<int> op = operatorIndex(c.arguments.at(0));
        if (!op)
            return fail(texts::kOperatorUnknown.arg(quoted(c.arguments.at(0))));
        c.operatorIndex = *op;
        break;
    }
    case Verb::NumbersSync:
    case Verb::NumbersCheck:
    case Verb::ConfigWrite:
    case Verb::ConfigShow:
    case Verb::FirmwareWrite:
    case Verb::Restore:
    case Verb::FleetCheck:
    case Verb::FleetBackup:
    case Verb::FleetSync:
        // No file has an empty name: say so here rather than fail to open "".
        if (c.arguments.at(0).isEmpty())
            return fail(texts::kEmptyFileName.arg(verbName, rule->argNames.at(0)));
        // For every verb that names a file or a fleet, the first argument is that path; nothing
        // else about it is checked here.
        c.file = c.arguments.at(0);
        break;
    case Verb::Probe:
    case Verb::NumbersRead:
    case Verb::NumbersErase:
    case Verb::ConfigRead:
    case Verb::Backup:
        break;
    }

    // The options' values.
    Options& o = c.options;
    // has and value look up the scanned options, and value gives "" for an option that was not
    // given. bad builds the error as: name "value": why, spelling the option as kOptions does.
    auto has = [&](Opt opt) { return s.values.contains(int(opt)); };
    auto value = [&](Opt opt) { return s.values.value(int(opt)); };
    auto bad = [&](Opt opt, const QString& why) {
        return fail(QStringLiteral("%1 %2: %3").arg(QLatin1String(kOptions[std::size_t(opt)].name), quoted(value(opt)), why));
    };
    // An empty port, from "--port=" or "--port """, is refused rather than read as the port saved
    // in the settings.
    if (has(Opt::Port)) {
        o.port = value(Opt::Port);
        if (o.port.isEmpty())
            return bad(Opt::Port, texts::kPortNameNeeded);
    }
    if (has(Opt::Baud)) {
        // The value must be digits and equal one of the bauds in kRates. rateIndex is the row
        // found, the last one if a rate appears twice; "abc" or an unlisted rate gets the list of
        // valid rates.
        const std::optional<int> baud = number(value(Opt::Baud), 1, 1000000000);
        int index = -1;
        for (std::size_t i = 0; baud && i < kRates.size(); ++i)
            if (kRates[i].baud == *baud)
                index = int(i);
        if (index < 0)
            return bad(Opt::Baud, texts::kNoSuchSpeed.arg(rateList()));
        o.baud = *baud;
        o.rateIndex = index;
    }
    if (has(Opt::Password)) {
        // The key's current password may be any 16-bit value, wider than a new password's 0 to
        // 9999. The stored text has no leading zeros.
        const std::optional<int> v = number(value(Opt::Password), 0, 65535);
        if (!v)
            return bad(Opt::Password, texts::kNeed0To65535);
        o.passwordValue = quint16(*v);
        o.password = QString::number(*v);
    }
    o.modem = has(Opt::Modem);
    if (has(Opt::DeviceNumber)) {
        if (const QString why = phoneProblem(value(Opt::DeviceNumber), &o.deviceNumber); !why.isEmpty())
            return bad(Opt::DeviceNumber, why);
    }
    if (has(Opt::ServerPort)) {
        const std::optional<int> v = number(value(Opt::ServerPort), 1, 65535);
        if (!v)
            return bad(Opt::ServerPort, texts::kNeed1To65535);
        o.serverPort = *v;
    }
    // Both operator options take the same three names, and each index goes into its own field.
    for (Opt opt : {Opt::ModemOperator, Opt::DeviceOperator}) {
        if (!has(opt))
            continue;
        const std::optional<int> op = operatorIndex(value(opt));
        if (!op)
            return bad(opt, texts::kOperatorNeeded);
        (opt == Opt::ModemOperator ? o.modemOperator : o.deviceOperator) = *op;
    }
    if (has(Opt::Wait)) {
        const std::optional<int> ms = waitMs(value(Opt::Wait));
        if (!ms)
            return bad(Opt::Wait, texts::kSecondsOutOfRange);
        o.waitMs = *ms;
    }
    // A missing -o leaves output empty, and the output rules at the end read an empty output as
    // not given.
    o.output = value(Opt::Output);
    if (has(Opt::Output) && o.output.isEmpty())
        return bad(Opt::Output, texts::kFileNameNeeded);
    o.yes = has(Opt::Yes);
    o.allowDeletions = has(Opt::Delete);

    // The fleet commands: through the modem, each key with its own number.
    const bool fleetRun = c.verb == Verb::FleetBackup || c.verb == Verb::FleetSync;
    // Only fleet backup and fleet sync are fleet runs. Fleet check, like every other command,
    // refuses a second --port, every fleet-only option and --only.
    if (!fleetRun) {
        if (!s.ports.isEmpty())
            return fail(texts::kOptionTwice.arg(QStringLiteral("--port")));
        for (std::size_t i = 0; i < kOptions.size(); ++i)
            if (fleetOnly(kOptions[i].opt) && has(kOptions[i].opt))
                return fail(texts::kOnlyForFleet.arg(QLatin1String(kOptions[i].name)));
        if (!s.only.isEmpty())
            return fail(texts::kOnlyForFleet.arg(QStringLiteral("--only")));
    } else {
        // --device-number is refused here, and modem is forced on, so the later modem checks pass
        // without --modem.
        if (has(Opt::DeviceNumber))
            return fail(texts::kFleetNoDeviceNumber);
        o.modem = true;
        o.backupDir = value(Opt::Dir);
        if (has(Opt::Dir) && o.backupDir.isEmpty())
            return bad(Opt::Dir, texts::kFolderNameNeeded);
        // Backups need either -d DIR or, for fleet sync only, --no-backup: never both and never
        // neither. --create-dir needs -d as well.
        o.noBackup = has(Opt::NoBackup);
        if (o.noBackup && c.verb == Verb::FleetBackup)
            return fail(texts::kNoBackupOnlyForSync);
        if (o.noBackup && has(Opt::Dir))
            return fail(texts::kNoBackupWithDir);
        if (!o.noBackup && !has(Opt::Dir))
            return fail(texts::kFleetNeedsDir.arg(verbName));
        o.createDir = has(Opt::CreateDir);
        if (o.createDir && !has(Opt::Dir))
            return fail(texts::kCreateDirNeedsDir);
        // --allow-mass-delete belongs to sync only, so fleet backup refuses it.
        if (c.verb == Verb::FleetBackup && has(Opt::AllowMassDelete))
            return fail(texts::kMassDeleteOnlyForSync);
        o.allowMassDelete = has(Opt::AllowMassDelete);
        o.skipBad = has(Opt::SkipBad);
        // Sites are trimmed, so " A " selects A, and a blank site is refused.
        for (const QString& site : s.only) {
            if (site.trimmed().isEmpty())
                return fail(texts::kOnlyNeedsSite);
            o.onlySites << site.trimmed();
        }
        if (has(Opt::Retry)) {
            // --retry takes 0 to 100 extra rounds. --call-wait is read in seconds, as --wait is.
            const std::optional<int> v = number(value(Opt::Retry), 0, 100);
            if (!v)
                return bad(Opt::Retry, texts::kNeed0To100);
            o.retries = *v;
        }
        if (has(Opt::CallWait)) {
            const std::optional<int> ms = waitMs(value(Opt::CallWait));
            if (!ms)
                return bad(Opt::CallWait, texts::kSecondsOutOfRange);
            o.callWaitMs = *ms;
        }
        if (has(Opt::ModemWait)) {
            // Whole seconds only, from 0 to 86400, stored in milliseconds: "600" gives 600000.
            const std::optional<int> v = number(value(Opt::ModemWait), 0, 86400);
            if (!v)
                return bad(Opt::ModemWait, texts::kNeed0To86400);
            o.modemWaitMs = *v * 1000;
        }
        if (has(Opt::ServerPorts)) {
            // "2020-2035": each key's turn serves the next port of the range.
            if (has(Opt::ServerPort))
                return fail(texts::kServerPortsOrPort);
            // Example: "2020-2035" gives serverPort 2020 and serverPortLast 2035. "2020",
            // "2035-2020", "2020-2020" and "2020-2030-2040" are refused, and so is --server-port
            // given beside it.
            const QStringList ends = value(Opt::ServerPorts).split(u'-');
            const std::optional<int> first = ends.size() == 2 ? number(ends.at(0), 1, 65535) : std::nullopt;
            const std::optional<int> last = ends.size() == 2 ? number(ends.at(1), 1, 65535) : std::nullopt;
            if (!first || !last || *last <= *first)
                return bad(Opt::ServerPorts, texts::kServerPortsNeeded);
            o.serverPort = *first;
            o.serverPortLast = *last;
        }
        // Each extra --port must be non-empty and differ from the first and from every other one,
        // so "--port a --port b --port a" is refused.
        for (const QString& port : s.ports) {
            if (port.isEmpty())
                return fail(QStringLiteral("--port \"\": ") + texts::kPortNameNeeded);
            if (port == o.port || o.morePorts.contains(port))
                return fail(texts::kPortTwice.arg(port));
            o.morePorts << port;
        }
        // An empty name for the report or for the only-failed report is refused, as an empty -o
        // is.
        o.report = value(Opt::Report);
        if (has(Opt::Report) && o.report.isEmpty())
            return bad(Opt::Report, texts::kFileNameNeeded);
        o.onlyFailed = value(Opt::OnlyFailed);
        if (has(Opt::OnlyFailed) && o.onlyFailed.isEmpty())
            return bad(Opt::OnlyFailed, texts::kFileNameNeeded);
    }

    // Options that only make sense together, or with some commands.
    // The probe only asks who answers on the port: no key is called in.
    if (o.modem && !has(Opt::DeviceNumber) && c.verb != Verb::Probe && !fleetRun)
        return fail(texts::kModemNeedsDeviceNumber);
    // Without modem, the modem-only options are refused, probe included. Fleet runs never reach
    // this, since modem was forced on above.
    if (!o.modem) {
        for (Opt opt : {Opt::DeviceNumber, Opt::ServerPort, Opt::ModemOperator, Opt::DeviceOperator})
            if (has(opt))
                return fail(texts::kOnlyWithModem.arg(QLatin1String(kOptions[std::size_t(opt)].name)));
    }
    // apn works through the modem only. Its operator also becomes the device operator, and a
    // different --device-operator is refused; "apn mts --device-operator MTS" passes, since both
    // names give 1.
    if (c.verb == Verb::Apn) {
        if (!o.modem)
            return fail(texts::kApnNeedsModem);
        if (o.deviceOperator && *o.deviceOperator != c.operatorIndex)
            return fail(texts::kApnOperatorMismatch
                            .arg(quoted(c.arguments.at(0)), quoted(value(Opt::DeviceOperator))));
        o.deviceOperator = c.operatorIndex;
    }
    // The verb table's rules come last: cable-only verbs, --delete only for restore and numbers
    // sync, erase only with --yes, and -o required or refused per verb.
    if (rule->cableOnly && o.modem)
        return fail(texts::kCableOnly.arg(verbName));
    if (o.allowDeletions && c.verb != Verb::Restore && c.verb != Verb::NumbersSync)
        return fail(texts::kDeleteOnlyForRestoreSync);
    if (c.verb == Verb::NumbersErase && !o.yes)
        return fail(texts::kEraseNeedsYes);
    if (rule->output == OutputRule::Required && o.output.isEmpty())
        return fail(texts::kOutputNeeded.arg(verbName));
    if (rule->output == OutputRule::Forbidden && has(Opt::Output))
        return fail(texts::kOutputNotTaken.arg(verbName));

    // Reached only when every check has passed. The Command carries the verb, its words and
    // arguments, and the checked options.
    Parsed p;
    p.outcome = Outcome::Run;
    p.command = c;
    return p;
}

// The help text. %1, %2 and %3 are filled with the factory password text, the factory server port
// text and fleet_report's form of the report file name.
QString usage()
{
    return QStringLiteral(
        "gsm-key [options] COMMAND [ARGS]\n"
        "  probe                      who answers on the port: prints \"key\", \"modem\" or \"bootloader\"\n"
        "  numbers read [-o FILE]     the key's list as CSV (stdout without -o)\n"
        "  numbers add NUMBER [APT]\n"
        "  numbers delete NUMBER\n"
        "  numbers erase --yes\n"
        "  config read -o FILE        the 60-byte block into a .fcd file\n"
        "  config write FILE          a .fcd file into the key\n"
        "  config show FILE           a .fcd file decoded, one \"name: value\" line per setting\n"
        "  password NEW               change the key's password (1 to 4 digits)\n"
        "  apn OPERATOR               send the APN of \"beeline\", \"mts\" or \"tele2\" (through the modem only)\n"
        "  firmware write IMAGE       wait for the bootloader (up to --wait s), write IMAGE, then wait for the key (up to --wait s)\n"
        "  backup -o FILE             the key's numbers and configuration into one backup file\n"
        "  restore FILE               make the key equal to a backup: numbers and configuration, then verify\n"
        "  numbers sync FILE          make the key's list equal to a CSV file, then verify\n"
        "  numbers check FILE         a CSV file's problems and counts only (exit 2 when there are problems)\n"
        "  fleet check FLEET          a fleet file and the files it names: problems and counts only (exit 2 on problems)\n"
        "  fleet backup FLEET -d DIR  through the modem, key by key: check it is the key meant, back it up into DIR\n"
        "  fleet sync FLEET -d DIR    the same, then each key's list and configuration made equal to its files\n"
        "options:\n"
        "  --port PORT                as in the window (\"ttyUSB0\", \"/dev/ttyACM0\", \"COM3\"); default: the\n"
        "                             port saved in the configurator's settings file\n"
        "  --baud RATE                default 115200\n"
        "  --password PASS            the key's password, default %1; fleet check: of the lines without one\n"
        "  --modem --device-number N  go through a GSM modem on PORT: start the server, SMS the key, work,\n"
        "                             tear down; with --server-port P (%2), --modem-operator NAME,\n"
        "                             --device-operator NAME (probe needs no N)\n"
        "  --wait SECONDS             how long to wait for the key, modem or bootloader (default 10)\n"
        "  --delete                   restore, numbers sync: the numbers they would delete from the key may\n"
        "                             go; without it the plan is printed and nothing changes (exit status 5)\n"
        "fleet backup, fleet sync (through the modem on --port; no --modem or --device-number needed):\n"
        "  --port PORT                repeatable: one modem a port, the keys shared out, each modem one key at a time\n"
        "  --create-dir               make DIR when it is missing; without it a missing DIR (a share not\n"
        "                             mounted) stops the run before any key is called (exit status 2)\n"
        "  --only SITE                only this site (repeatable, the exact name of the fleet file)\n"
        "  --retry N                  keys that did not join are tried again after the others, N times (1)\n"
        "  --call-wait SECONDS        how long each key's call-in is awaited after its SMS (default 120)\n"
        "  --report FILE              the report CSV; default \"%3\" beside FLEET\n"
        "  --only-failed REPORT       only the keys not \"готово\" in REPORT (and those missing from it);\n"
        "                             the others' results are carried into the new report\n"
        "  --skip-bad                 go on without the keys whose lines or files have problems\n"
        "  --modem-wait SECONDS       a failed modem is probed every 60 s for this long (default 600), then its keys\n"
        "                             are \"пропущен: модем не работает\" (exit status 3)\n"
        "  --server-ports A-B         each key's turn serves the next port from A to B, named in its SMS: a key\n"
        "                             whose SMS came late dials a port nobody serves (needs an address the keys\n"
        "                             reach with these ports open; default: --server-port for every key)\n"
        "  --no-backup                fleet sync without backups (no -d)\n"
        "  --allow-mass-delete        fleet sync may delete more than 5 numbers and a third of a key's list\n"
        "  -h, --help, --version\n"
        "exit status:\n"
        "  0    done\n"
        "  1    the key refused, or a verification found differences; fleet: a key not \"готово\"\n"
        "  2    bad usage or a bad file: one line names the problem; the port was not touched\n"
        "  3    nothing answered in time, another device answered instead, or the link was lost; fleet: no modem usable\n"
        "  4    a file could not be written (an old file stays as it was), or the output failed (fleet: a report or backup)\n"
        "  5    nothing changed: deletions need --delete\n"
        "  130  stopped by Ctrl-C, SIGTERM or SIGHUP\n")
        .arg(factory::kPasswordText, factory::kServerPortText, fleet_report::fileNameForm());
}

}  // namespace cli
