#pragma once
// The bench's tree rows (copy_bench --trees): a folder of many files copied by the program's
// command line, cp -r, rsync and tar in turn, run by run, on each place; then the program's
// peak memory on a tree of 100,000 files and how soon it ends after a Ctrl-C in the middle.
#include <string>

#include "bench/arguments.h"
#include "bench/places.h"

namespace bench {

// `program` is the command line to time; left out (and said so) when it cannot copy a folder.
// `self` is the bench itself, which starts the program for the memory check (copy_bench --peak-of).
void benchTrees(const Places& places, const Arguments& args, const std::string& program, const std::string& self);

}  // namespace bench
