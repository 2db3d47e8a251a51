#pragma once
// The way into the modem server that only tests take: putting it at a step
// without the bring-up before it, and the names of its steps in test output.

#include "engine/link/modem_server.h"

#include <QtGlobal>

struct ModemServerTestAccess {
    // The server as if its steps had brought it here; smsConfirmed: the
    // modem took this turn's call-in SMS.
    static void place(ModemServer& server, ModemServer::Step step, LinkState::Server state,
                      bool smsConfirmed = false)
    {
        server.Modem_step = step;
        server.Server_state = state;
        server.Sms_confirmed = smsConfirmed;
    }
    // A wait of the server armed, with nothing to do when it runs out.
    static void arm(ModemServer& server, ModemServer::Wait wait, int ms) { server.waitOf(wait).arm(ms, [] {}); }
    static void disarm(ModemServer& server, ModemServer::Wait wait) { server.waitOf(wait).disarm(); }
};

inline const char* stepName(ModemServer::Step step)
{
    using S = ModemServer::Step;
    switch (step) {
    case S::Idle: return "Idle";
    case S::ModemAnswer: return "ModemAnswer";
    case S::EchoOffAnswer: return "EchoOffAnswer";
    case S::AttachAnswer: return "AttachAnswer";
    case S::ApnAuthAnswer: return "ApnAuthAnswer";
    case S::SmsToLineAnswer: return "SmsToLineAnswer";
    case S::HeadersAnswer: return "HeadersAnswer";
    case S::ContextAnswer: return "ContextAnswer";
    case S::SmsModeAnswer: return "SmsModeAnswer";
    case S::ServerOk: return "ServerOk";
    case S::ServerUp: return "ServerUp";
    case S::OwnAddress: return "OwnAddress";
    case S::SmsReady: return "SmsReady";
    case S::KeyCall: return "KeyCall";
    case S::TearDownAnswer: return "TearDownAnswer";
    case S::CloseReady: return "CloseReady";
    case S::CloseAnswer: return "CloseAnswer";
    case S::ShutAnswer: return "ShutAnswer";
    }
    return "?";
}

// QCOMPARE prints a step by its name.
inline char* toString(ModemServer::Step step) { return qstrdup(stepName(step)); }
inline char* toString(LinkState::Server state)
{
    return qstrdup(state == LinkState::Server::Running    ? "Running"
                   : state == LinkState::Server::Starting ? "Starting"
                                                           : "None");
}
