#pragma once
// What the engine recognised, as typed events for jobs that wait on the key,
// the modem or the bootloader (the log lines say the same to a person). The
// facts the key sends (rows of its list, a block, rejected frames) leave the
// engine here and only here; the report carries what a screen shows besides. Each
// signal is emitted right after the report made at the same point, on the
// engine's thread, inside the analysis pass when the pass found it. A job
// that wants to send the next command does it after the pass
// (EngineCore::After_pass), so that the rest of the pass sees the state the
// chunk left.

#include "engine/link/link_state.h"
#include "engine/values/key_number.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

// The key's reply words, one per row of the reply-word table.
enum class KeyReply {
    ListDone,         // "READOK"
    Alarm,            // "Trevoga"
    Added,            // "ADD" / "Dobavlen"
    Full,             // "FULL" / "svobo"
    Deleted,          // "DEL" / "Ydalen"
    NotFound,         // "NOT NUMBER" / "ne naiden"
    Erased,           // "ERASE" / "Vse nom"
    WrongPassword,    // "Not corr"
    PasswordChanged,  // "CHPASS" / "New pass"
    ApnChanged,       // "APN"
    TimeSet,          // "TON_SET" / "New Ton"
    Disconnected,     // "DISCON"
    NoGprs,           // "GPRS ser" / "No GPRS"
    CannotConnect,    // "Ne yda"
    Busy,             // "BUSY"
    ConfigWritten,    // "CONFW"
};

// A fact that a job can report in its own result instead of the engine's
// log line.
struct JobFact {
    enum Kind {
        Reply,            // a reply word (reply, and sender: who sent its SMS, "" for none)
        ListEndless,      // the list read given up: it does not end
        ConfigFailed,     // the configuration read got no block (cut short or unanswered)
        ImageUnreadable,  // the image file chosen for a transfer does not open
        BlockRefused,     // the bootloader refuses a block for ever
        TransferDone,     // the end marker of a transfer went out
        TransferStopped,  // a transfer ended without it
        ModemSilent,      // the modem left a step of the server unanswered
        ServerFailed,     // the modem refused to start the server
        ServerBusy,       // a bring-up or tear-down is under way already
        KeyCallFailed,    // the key did not join in time after its SMS
        LinkLost,         // the port or the modem's link lost, or no key ready for a command
    };
    JobFact(Kind k, KeyReply r = KeyReply::ListDone, QString s = {}) : kind(k), reply(r), sender(std::move(s)) {}
    Kind kind;
    KeyReply reply;
    QString sender;
};

class KeyEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // ------------------------------------------------------------ who tells it
    // Each fact is shown once. A fact that a running job claims (a refusal of
    // the command it sent, say) is the job's result, and whoever ran the job
    // shows it; the engine then leaves its log line out. A fact that no job
    // claims (an alarm, a late answer) is the engine's log line.
    using Claims = std::function<bool(const JobFact& fact)>;
    void claim(const QObject* owner, Claims claims) { claims_.append({owner, std::move(claims)}); }
    void release(const QObject* owner)
    {
        claims_.removeIf([owner](const auto& c) { return c.first == owner; });
    }
    bool claimed(const JobFact& fact) const
    {
        for (const auto& c : claims_)
            if (c.second(fact))
                return true;
        return false;
    }

signals:
    // ------------------------------------------------------------ the key's answers
    // sender: who sent the SMS that carried the word, as the key lists numbers
    // ("89161234567"); "" on the cable, through the modem's TCP link, and for
    // a word that ends a read.
    void replyWord(KeyReply reply, const QString& sender);
    // A number-list frame was accepted (and acknowledged): its records, and
    // whether it was the list's last frame.
    void numberFrame(const QList<KeyNumber>& records, bool last);
    // A read brought more numbers than any key holds and was given up.
    void numberListEndless();
    // A number-list frame was refused (and a repeat asked for); rejected:
    // how many of this read so far (wraps from 255 to 0).
    void numberFrameRejected(int rejected);
    // A configuration block arrived whole.
    void configBlock(const QByteArray& block);
    // The configuration read ended without a block: the reply was cut short,
    // or nothing came in time.
    void configCutShort();
    void configUnanswered();

    // ------------------------------------------------------------ the link
    void identified();        // the key on the cable gave its identification word
    void modemAnswered();     // a modem answered the probe
    void remoteConnected();   // the key joined the modem's server ("CONNECT")
    void connectionClosed();  // the modem reported the key's connection gone ("CLOSED")
    void portLost();          // the open port vanished
    void serverStarted();     // the modem's server runs
    void serverFailed();      // the modem refused a step of the server's start
    void serverStopped();     // the tear-down has ended; the modem is idle
    void modemSilent();       // the modem let a wait for its answer run out
    void modemResult();       // "OK" or "ERROR" from the modem outside the server's steps
    void keyCallFailed();     // the key did not join after its SMS, or the SMS was refused
    void smsRefused();        // the modem refused the call-in SMS ("+CMS ERROR"), just before keyCallFailed
    // The link's state (KeyEngine::linkState()) is no longer what it was:
    // once per change, with the new value.
    void linkChanged(const LinkState& state);

    // ------------------------------------------------------------ the bootloader
    void bootPrompt();                   // a chunk began with the bootloader's ">"
    void bootloaderFound(int version);   // "GC" and its version, on the firmware page
    // The image bytes the bootloader has taken: its "!" acknowledged them.
    void firmwareProgress(std::uint32_t bytesAccepted, std::uint32_t imageSize);
    void firmwareDone();                 // the end marker went out
    void firmwareStopped(const QString& reason);
    // The bootloader asked for one block again past the limit and the
    // transfer stopped; block counts from 1.
    void firmwareBlockRefused(std::uint32_t block);

private:
    QList<std::pair<const QObject*, Claims>> claims_;
};
