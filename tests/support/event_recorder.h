#pragma once
// Writes every typed event of an engine into a list of entries, so a test
// sees the events in their order among the reports ("event:<name>[:<what>]").

#include "engine/key_events.h"

#include <QStringList>

class EngineCore;

// The name of a reply word's event ("Added").
QString replyName(KeyReply reply);

// Appends to entries from now on, for as long as the engine lives.
void recordEvents(EngineCore& engine, QStringList& entries);
