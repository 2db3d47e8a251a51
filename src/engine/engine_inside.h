#pragma once
// For tests and benchmarks only: the core behind a facade, to drive its
// timers and read its state by hand. The window and the command line never
// include this (the build check refuses it, and the name, there); a job sees
// the engine through its session (key_session.h).

#include "engine/engine_core.h"
#include "engine/key_engine.h"

struct EngineInsideForTests {
    static EngineCore& of(KeyEngine& engine) { return *engine.core_; }
};
