#pragma once

// What the stop tests ask of the test build of kirune-batch, whose sleep
// holds it inside a chosen pass (hold_in_pass.cpp), and what it says there.

#include <string>

#include "tests/tools/batch_process.h"

// The main thread held in that pass until a stop request has been taken,
// and with afterStop for good, until the program is ended from outside.
inline BatchEnvironment HeldInPass(int pass, bool afterStop = false) {
    BatchEnvironment environment;
    environment.variables = {{"KIRUNE_HOLD_IN_PASS", std::to_string(pass)}};
    if (afterStop) environment.variables.push_back({"KIRUNE_HOLD_AFTER_STOP", "1"});
    return environment;
}

inline std::string Held(int pass) {
    return "held in pass " + std::to_string(pass) + LINE_END;
}

inline std::string StopTaken(int pass) {
    return "stop request taken in pass " + std::to_string(pass) + LINE_END;
}
