#pragma once
// ListReadTracker: a read of the key's number list, from "READ" to its end.
// It takes the key's frames as the analysis pass meets them, acknowledges
// each one (or asks for it again), counts the numbers, and judges where the
// list ends: the last frame, a "READOK" before any frame (an empty list), or
// a list too long for any key. After the acknowledgement of the last frame
// the key still says "READOK"; until it has, or the line has been quiet for a
// while, every write is held back, so a late "READOK" never reaches the next
// command's wait. Through the modem it puts together again a frame the
// network cut into TCP segments. Its state and its three waits are its own;
// what it writes, holds, logs and finds goes through the Host the engine
// gives it.

#include "engine/key_events.h"
#include "engine/protocol/modem_chunk.h"
#include "engine/scheduler.h"
#include "engine/serial/chunk.h"
#include "engine/values/key_number.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct NumberFrame;

class ListReadTracker {
public:
    // What the tracker needs from the engine around it.
    class Host {
    public:
        virtual ~Host() = default;
        // A command goes out whole, in order with every other write.
        virtual void send(const char* text) = 0;
        // A pause between the writes before and after it.
        virtual void pause(int ms) = 0;
        virtual void log(const QString& line) = 0;
        // Whether the job under way takes this fact as its result (then no
        // log line says it).
        virtual bool claimed(const JobFact& fact) const = 0;
        // The link is the cable (else the modem).
        virtual bool viaCable() const = 0;
        // A configuration read waits for its block: a "+IPD" in its reply is
        // no frame of the list.
        virtual bool configPending() const = 0;
        // The writes from now on wait until released; released, they go on
        // in order, their pauses in time; dropped, what was held is gone.
        virtual void holdWrites() = 0;
        virtual void releaseWrites() = 0;
        virtual void dropHeldWrites() = 0;
        virtual bool writesHeld() const = 0;
        // Runs action once everything queued so far has left the port.
        virtual void whenSent(std::function<void()> action) = 0;
        // Runs action once the analysis pass under way has run all its rows.
        virtual void afterPass(std::function<void()> action) = 0;
        // Runs handler under the engine's error display.
        virtual void guard(const std::function<void()>& handler) = 0;
        // The key's events: an accepted frame's numbers; a refused frame
        // (asked for again); an empty list; a list that does not end.
        virtual void numberFrame(const QList<KeyNumber>& records, bool last) = 0;
        virtual void frameRejected() = 0;
        virtual void listEmpty() = 0;
        virtual void listEndless() = 0;
    };

    // More numbers than any key holds: a read past this many stops.
    static constexpr int kMaxListNumbers = 5000;

    ListReadTracker(Host& host, Scheduler& scheduler);

    // A read began (sent: its command went out, so frames are asked for).
    void Read_began(bool sent);
    // The key's part of a received chunk, with its frame under "+IPD" (row 9).
    void Check_number_list(const Chunk& chunk);
    // Through the modem: the key's payloads of a chunk. framed gets each under
    // a receive header of its own, with a list frame that the network cut
    // into segments put together again; words gets them without headers.
    // Returns what the chunk holds, for its SMS.
    ModemChunk Split_key_stream(const Chunk& raw, Chunk& framed, Chunk& words);

    // The writes wait for the last frame's "READOK".
    bool Line_held() const { return readokOwed_; }
    // Runs action once nothing is held back (at once when nothing is).
    void When_line_free(std::function<void()> action);
    // A read of the list is over without its end (stopped, unanswered):
    // frames that come after it were asked for by nobody.
    void End_list_read();
    // The port is gone: nothing held can go out any more; who waited to
    // send goes on.
    void dropHeldLine();

    // A read asked for the list, which has not ended.
    bool listOpen() const { return listOpen_; }
    // The numbers it brought so far.
    int count() const { return listCount_; }

private:
    void trackListEnd(const Chunk& chunk);
    void listEndSeen();
    void numberFrameArrived(const NumberFrame& frame);
    int listEndQuietMs() const;  // the quiet that stands in for a "READOK" that does not come
    void releaseLine();
    void armListEnd(int ms);
    void dropFramePiece();
    void emptyListSeen();

    Host& host_;
    Scheduler& scheduler_;
    // The quiet that stands in for a "READOK"; the quiet after a "READOK"
    // that came before any frame, which makes the list empty; the rest of a
    // list frame cut into TCP segments.
    Scheduler::Deadline listEnd_;
    Scheduler::Deadline listEmpty_;
    Scheduler::Deadline framePieceWait_;

    bool listOpen_ = false;       // a read asked for the list, which has not ended
    bool emptyPending_ = false;   // a "READOK" came before any frame: empty unless a frame follows
    QByteArray framePiece_;       // through the modem: the start of a frame whose rest is on its way
    int pieceOwed_ = 0;           // bytes of its last segment still to come
    bool pieceJoined_ = false;    // it is made of more than one segment
    bool listAnyFrame_ = false;   // a frame of it came
    int listCount_ = 0;           // numbers it brought so far
    bool readokOwed_ = false;     // the last frame was acknowledged; its "READOK" not yet seen
    bool readokLate_ = false;     // that "READOK" did not come in time and may still come
    qint64 heldSince_ = 0;
    QList<std::function<void()>> lineFreeWaiters_;
};
