#pragma once
// How soon the command line answers: `transfer-speed --version` against `ls --version`, each
// timed as a whole process (started, run, waited for) from the bench, start by start in turn.
// What it shows is the program's start: the dynamic loader and the libraries it maps.
#include <string>

namespace bench {

struct VersionStart {
    int runs = 0;
    double program = 0, peer = 0;  // median seconds of transfer-speed's and of ls's starts
    bool ok = false;               // every start of both ended with status 0
};

VersionStart timeVersionStart(const std::string& program, int runs);

// Its row, after the copy's table, and its goal: the program within 4 times ls.
void printVersionStart(const VersionStart& start);

}  // namespace bench
