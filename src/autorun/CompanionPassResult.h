#pragma once

namespace vesk {

struct CompanionProgram;

// What one companion pass saw of one companion program.
struct CompanionPassResult {
    const CompanionProgram* program = nullptr;
    bool running = false;   // seen running, or started by this pass
    bool launched = false;  // started by this pass
};

}  // namespace vesk
