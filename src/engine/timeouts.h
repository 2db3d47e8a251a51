#pragma once
// Every wait of the configurator for the key, the modem and the bootloader,
// the pauses between its writes and the ticks that drive it, in one place
// (milliseconds). Each wait that runs out says so in the log or in the job's
// result.

// ---------------------------------------------------------------- ticks
inline constexpr int kReceiveTickMs = 20;     // the receive gap: a chunk ends after 4 quiet ticks
inline constexpr int kPollTickMs = 1000;      // opening and probing the port
inline constexpr int kDeadlineTickMs = 100;   // how often armed deadlines are looked at
inline constexpr int kProbeEveryMs = 1000;    // a job's search for who answers on the port

// ---------------------------------------------------------------- the key
// One command's answer: at once on the cable; through the modem the command
// and the answer each cross the mobile network.
inline constexpr int kReplyCableMs = 5000;
inline constexpr int kReplyModemMs = 15000;
// Between two frames of the number list.
inline constexpr int kFrameCableMs = 5000;
inline constexpr int kFrameModemMs = 15000;
// The configuration block after "CONFR".
inline constexpr int kConfigReplyCableMs = 5000;
inline constexpr int kConfigReplyModemMs = 15000;
// After the list's last frame is acknowledged the key says "READOK"; the
// quiet that stands in for a "READOK" that does not come, and the longest
// writes are held back for it on a line that never rests.
inline constexpr int kListEndQuietCableMs = 1000;
inline constexpr int kListEndQuietModemMs = 3000;
inline constexpr int kListEndHoldMaxMs = 10000;
// Through the modem the network may cut a list frame into TCP segments, each
// under a receive header of its own: the wait for the rest of one, after
// which what came is judged as a frame as it stands.
inline constexpr int kFramePieceMs = 500;

// ---------------------------------------------------------------- the modem
inline constexpr int kModemAnswerMs = 30000;     // a step of the server's bring-up or tear-down
inline constexpr int kKeyCallMs = 120000;        // the key's call-in after its SMS
// The modem's "+CMGS" for the call-in SMS (its longest answer to AT+CMGS);
// not yet come when the call wait ends, the SMS is taken for unsent too.
inline constexpr int kSmsConfirmMs = 60000;
inline constexpr int kGoodbyeAnswerMs = 10000;   // each command of a closing program's goodbye
// A pause after a send command stands in for the modem's "> " prompt.
inline constexpr int kPromptPauseMs = 50;
inline constexpr int kSmsPromptPauseMs = 100;

// ---------------------------------------------------------------- the bootloader and the port
inline constexpr int kBootReplyMs = 5000;        // the bootloader's answer to a packet
inline constexpr int kWriteTimeoutMs = 2000;     // one write to the port

// ---------------------------------------------------------------- the command line
inline constexpr int kSearchMs = 10000;              // looking for the key, the modem or the bootloader (--wait)
inline constexpr int kTearDownMs = 10000;            // the modem's server torn down at the end
inline constexpr int kTearDownInterruptedMs = 3000;  // the same after Ctrl-C
// After Ctrl-C the first answer of the modem's tear-down and goodbye; without
// it the commands left go out unanswered (a modem that answers keeps the waits above).
inline constexpr int kStopAnswerMs = 2000;
inline constexpr int kStopGraceMs = 2000;            // a job asked to stop, before it is abandoned

// ---------------------------------------------------------------- a fleet's run
inline constexpr int kFleetIdlePollMs = 1000;        // a free modem looks again for a key another may give back
inline constexpr int kModemRetryMs = 60000;          // a failed modem is probed again this often
inline constexpr int kModemGiveUpMs = 600000;        // and its keys are given up after this long
inline constexpr int kModemCheckMs = 10000;          // each answer of a modem being checked
inline constexpr int kCallCountdownMs = 1000;        // the count of the wait for a key's call goes down this often
