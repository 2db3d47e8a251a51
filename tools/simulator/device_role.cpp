/*
 * Turns the cable's byte stream into calls on the DeviceCore and turns its answers into bursts on
 * the line. receive appends the bytes to pending_, and parse takes off every complete command it
 * can find. Whatever stays unfinished is dropped by a timer if no more bytes follow within
 * kStaleInputMs. Answers go through answer, which joins pieces marked withNext into one burst and
 * schedules delayed ones with after. The core's notes are passed on after each round.
 */
#include "device_role.h"

#include "config_block.h"

#include <utility>

namespace sim {

QByteArray cableFrame(const QByteArray& payload)
{
    // The count is the payload's size in bytes, in decimal: a payload "abc" becomes "+IPD,3:abc".
    return QByteArrayLiteral("+IPD,") + QByteArray::number(payload.size()) + ':' + payload;
}

DeviceRole::DeviceRole(const Options& options)
    : device_(options), strayPromptDue_(options.strayPrompt)
{
}

void DeviceRole::receive(QByteArrayView bytes)
{
    pending_.append(bytes);
    parse();
    collectNotes();
    // Every arrival cancels and restarts the stale timer. Bytes are dropped only if they sit
    // unfinished for kStaleInputMs with nothing more arriving.
    cancel(staleTimer_);
    staleTimer_ = 0;
    if (!pending_.isEmpty()) {
        staleTimer_ = after(kStaleInputMs, [this] {
            note(QStringLiteral("dropped %1 unfinished bytes").arg(pending_.size()));
            pending_.clear();
            staleTimer_ = 0;
        });
    }
}

bool DeviceRole::operatorCommand(const QString& word)
{
    if (word != QLatin1String("alarm"))
        return false;
    answer(device_.alarm());
    collectNotes();
    return true;
}

void DeviceRole::parse()
{
    static const QByteArray conf("CONF");
    for (;;) {
        // Line feeds and zero bytes between commands carry nothing.
        while (!pending_.isEmpty() && (pending_.front() == '\n' || pending_.front() == '\0'))
            pending_.remove(0, 1);
        if (pending_.isEmpty())
            return;
        // A "CONF" before the first CR starts a raw command, so the bytes ahead of it are skipped.
        // A "CONF" after a CR leaves the line up to that CR to be handled as text first.
        const qsizetype cr = pending_.indexOf('\r');
        const qsizetype word = pending_.indexOf(conf);
        if (word > 0 && (cr < 0 || word < cr)) {
            // Noise in front of a configuration command.
            note(QStringLiteral("skipped %1 bytes before \"CONF\"").arg(word));
            pending_.remove(0, word);
            continue;
        }
        if (word == 0) {
            // Fewer than five bytes cannot yet tell which configuration command this is, so
            // parsing waits for more input.
            if (pending_.size() < 5)
                return;
            const char kind = pending_[4];
            if (kind == 'O') {
                pending_.remove(0, 5);
                DeviceCore::Answer word = device_.identify();
                // The flag is cleared by the exchange, so only the first "CONFO" gets the lone
                // prompt.
                if (std::exchange(strayPromptDue_, false)) {
                    // The prompt goes alone; the key's word follows once
                    // its program runs, after a pause that keeps the two
                    // apart on the configurator's side.
                    note(QStringLiteral("stray prompt \">\" before the identification"));
                    emitBurst(">");
                    word.delayMs = kStrayPromptLeadMs;
                }
                answer({word});
                continue;
            }
            if (kind == 'R' || kind == 'W') {
                // For example, "CONFR" needs 5 + 2 = 7 bytes, while "CONFW" needs 5 plus
                // block::Size.
                const int need = 5 + (kind == 'R' ? 2 : block::Size);
                if (pending_.size() < need)
                    return;
                const QByteArrayView payload = QByteArrayView(pending_).sliced(5, need - 5);
                answer(kind == 'R' ? device_.readConfig(payload) : device_.writeConfig(payload));
                // The payload is a view into pending_, so the bytes are removed only after the
                // core has answered.
                pending_.remove(0, need);
                continue;
            }
            // "CONFC" and the like are text lines.
        }
        // When there is no "CONF" at the front, or the kind byte is neither O, R nor W, the bytes
        // up to CR are one text command.
        if (cr < 0)
            return;  // the rest of the command is on its way
        const QByteArray line = pending_.left(cr);
        pending_.remove(0, cr + 1);
        answer(device_.textCommand(line, DeviceCore::Via::Cable));
    }
}

void DeviceRole::answer(const DeviceCore::Answers& answers)
{
    QByteArray burst;
    for (const DeviceCore::Answer& a : answers) {
        // Only answers flagged listFrame get the cable header; the others go out as the core gave
        // them.
        const QByteArray bytes = a.listFrame ? cableFrame(a.bytes) : a.bytes;
        if (a.delayMs > 0) {
            after(a.delayMs, [this, bytes] { emitBurst(bytes); });
            continue;
        }
        burst += bytes;
        // An answer marked withNext is joined with the ones after it into one burst. The burst
        // left after the loop is emitted even when the last answer was marked withNext.
        if (!a.withNext)
            emitBurst(std::exchange(burst, {}));
    }
    emitBurst(burst);
}

void DeviceRole::collectNotes()
{
    for (const QString& n : device_.takeNotes())
        note(n);
}

} // namespace sim
