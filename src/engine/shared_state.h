#pragma once
// The variables that every handler of the engine shares. They are plain
// members (no accessors, no locks): all of them are touched on the one thread
// the engine and its front-end run on, by timer ticks, the front-end's calls
// and the analysis pass.

#include "engine/values/factory.h"

#include <QString>

#include <cstdint>

struct SharedState {
    std::uint8_t Debug_mode = 0;
    std::uint8_t Bad_packets = 0;           // rejected number-list frames, wraps at 256
    std::uint8_t Conf_pending = 0;          // a configuration read is outstanding

    // Settings in force
    QString Port_name;
    std::uint8_t Baud_index = 0;
    QString Modem_apn_auth;                 // APN, user and password joined by ","
    QString Modem_apn;
    QString Device_apn;

    // Wire buffers
    char Tx_text[100] = {};
    std::uint16_t Conf_password = 0;
    std::uint8_t Conf_block[60] = {};
};

static_assert(sizeof(SharedState::Tx_text) == 100);
static_assert(sizeof(SharedState::Conf_block) == 60);
