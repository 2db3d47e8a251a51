#pragma once
// Command-line options of the simulator.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace sim {

enum class RoleKind { Device, Modem, Bootloader };

// A record of the key's list as the key stores it: the number without its
// first digit (ten digits, or fewer for a record whose digits end early).
struct StartNumber {
    QByteArray digits;
    int apartment = 0;
};

// One key behind the simulated modem, found by its own SIM number. Each key
// keeps its own list, block and password across its calls.
struct FleetKey {
    QByteArray sim;                    // the key's SIM number, 11 digits from "8"
    std::uint16_t password = 9973;     // block bytes 0-1, checked by its commands
    std::uint16_t deviceNumber = 1;    // block bytes 58-59
    int fill = 0;                      // starts with this many generated numbers
    QList<StartNumber> numbers;        // or with these
    bool unreachable = false;          // switched off: takes no SMS, never calls
    bool slow = false;                 // calls back after Options::slowCallMs
    bool late = false;                 // calls back after Options::lateCallMs
    bool full = false;                 // no free place in its list: "ADD" answers "FULL"
    bool cmsError = false;             // the modem's SMS to it is refused ("+CMS ERROR: 500")
};

struct Options {
    RoleKind role = RoleKind::Device;
    bool demo = false;             // start with demo numbers and a demo settings block
    QString link;                  // also make this symlink to the pseudo-terminal
    bool ignoreStdin = false;      // read no commands from stdin and keep running when it closes

    // Device
    int capacity = 200;            // how many numbers the key keeps
    int fill = 0;                  // start with this many generated numbers (after the demo ones)
    int corruptFrame = 0;          // number-list frame (from 1) first sent with a wrong end marker; 0 none
    // When the key says "READOK" after its list: in answer to the
    // acknowledgement of the last frame, in the same burst as the last
    // frame, or readokLateMs after that acknowledgement.
    enum class Readok { AfterAck, WithFrame, Late };
    Readok readok = Readok::AfterAck;
    int readokLateMs = 700;
    bool endlessList = false;      // the list never ends: a frame for every acknowledgement
    bool strayReadok = false;      // a late "READOK" of an earlier read comes right after every "READ"
    int corruptConfig = 0;         // the first N configuration answers arrive with one byte damaged
    bool strayPrompt = false;      // a lone ">" goes out just before the answer to the first "CONFO"
    QList<StartNumber> numbers;    // the key starts with these records (after the demo ones), as they
                                   // are: short numbers and a number twice, which no command makes

    // Modem
    QString modemIp = QStringLiteral("10.64.12.34");
    QStringList errorAt;           // commands (by prefix) answered once with ERROR
    int connectDelayMs = 1500;     // from the SMS to the key's connection
    int smsConfirmDelayMs = 0;     // the modem's "+CMGS" (and the SMS's way to the key) this long after its text
    int dropAfterMs = -1;          // the connection drops this long after it came up; -1 never
    bool noGprs = false;           // the key answers the call-in SMS with "No GPRS service"
    // Once the key has joined, the modem echoes the command lines and the
    // data after "AT+CIPSEND", whatever "ATE0" said (one that reset, or one
    // that echoes the data it sends).
    bool echoAfterJoin = false;
    // What the key sends over the connection comes as two receive headers
    // when it is longer than this many bytes (the network cut the TCP
    // segment), each in a burst of its own; 0: whole.
    int splitIpd = 0;
    // How long "AT+CIPSHUT" and "AT+CGATT=0" take; the modem works its
    // commands one after another, so what comes meanwhile waits.
    int slowCommandMs = 1000;
    // The modem falls silent at the silentFromCount-th command starting with
    // silentFrom (empty: never): from there on it answers nothing at all, that
    // command included, and reports nothing (a modem whose firmware hung).
    QString silentFrom;
    int silentFromCount = 1;
    // Several keys behind the modem, each called by an SMS to its own number;
    // empty: the one key of the device options, whatever number the SMS goes to.
    QList<FleetKey> fleet;
    int slowCallMs = 90000;        // a slow key calls back this long after the SMS
    int lateCallMs = 150000;       // a late one this long

    // Bootloader
    int failChecksum = 0;          // refuse this many packets first, whatever they hold
    int refuseBlock = -1;          // refuse every packet of this block (its number on the wire); -1 none
    bool loseEndMarker = false;    // the end marker is lost on the line: the bootloader never sees it
    int bootloaderVersion = 2;
    int promptIntervalMs = 500;
    QString imageOut;              // write the received image here at the end marker

    // Faults on the line (shares from 0 to 1 of the answers)
    double corruptShare = 0;       // number-list frames that arrive damaged
    double lateShare = 0;          // answers that come lateMs late
    double silentShare = 0;        // answers never sent
    int lateMs = 60000;
    double damageShare = 0;        // answers of any kind that arrive damaged (flipped bit, cut, split close)
    double twiceShare = 0;         // answers sent twice
    double mishearShare = 0;       // writes of the configurator heard damaged (flipped bit, cut, lost)
    double lieShare = 0;           // changes the key confirms without making them
    int strayEveryMs = -1;         // a stray word goes out this often; -1 never
    unsigned seed = 1;             // of the fault draws
    int unplugEveryMs = -1;        // the cable is pulled this often; -1 never
    int unplugMinMs = -1;          // or at a random time from min to max ms after it came back
    int unplugMaxMs = -1;
    int unplugForMs = 2000;        // how long a pulled cable stays out
    int dropMinMs = -1;            // modem: the key's connection drops at a random
    int dropMaxMs = -1;            // time from min to max ms after it came up

    // Line timing
    int replyDelayMs = 30;         // quiet on the input before an answer goes out
    int gapMs = 150;               // quiet between two answers on the line
};

// Parses the arguments (without the program name). Returns an empty text on
// success, otherwise what is wrong. The program itself answers "--help".
QString parseOptions(const QStringList& args, Options& out);

// The keys of a fleet file (see helpText()); relative list paths are taken
// from the file's folder. Returns an empty text on success, otherwise the
// line and what is wrong with it.
QString readFleet(const QString& path, QList<FleetKey>& out);

// The usage text printed for --help.
QString helpText();

} // namespace sim
