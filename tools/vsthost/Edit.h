#pragma once
// vsthost edit: opens the plug-in's editor in a top-level window as a host
// does, runs audio on a thread of its own meanwhile, and plays a script of
// real input (through XTest) and screenshots.
#include <string>
#include <vector>

#include "tools/vsthost/Host.h"

namespace vsthost {

struct EditOptions {
    std::string chunk;          // state to restore first
    std::string script;         // commands, one a line; none: run until closed or signalled
    std::string screenshot;     // PNG of the window when the script ends
    std::string saveChunk;      // the plug-in's chunk after the editor closed
    int width = 0, height = 0;  // the host window; 0: the editor's rectangle
    std::string midi;
    std::string inWav;
    double rate = 44100;
    int block = 512;
};

struct ScriptCommand {
    std::string name;
    std::vector<std::string> args;
    int line = 0;
};

// Throws std::runtime_error naming the script, line and reason.
std::vector<ScriptCommand> parseScript(const std::string& text, const std::string& name);

// Returns the process exit code.
int edit(Plugin& p, const EditOptions& o);

}  // namespace vsthost
