#pragma once
// The copies of a folder tree the bench times, each from SOURCE to a name where nothing is yet,
// each returning once the copy is on the destination's drive (the peers end with `sync -f` of
// the copy: a syncfs of its file system, as the program's copy ends).
#include <string>

namespace bench {

// transfer-speed --no-history --quiet --json SOURCE COPY, the whole process timed from outside;
// `measured` is the copy's own time as the program clocked it (its JSON's seconds), or -1.
bool programTreeCopy(const std::string& program, const std::string& from, const std::string& to, double& measured);
// cp -r --reflink=never SOURCE COPY && sync -f COPY
bool cpTree(const std::string& from, const std::string& to);
// rsync -a --whole-file SOURCE/ COPY/ && sync -f COPY
bool rsyncTree(const std::string& from, const std::string& to);
// mkdir COPY && tar -C SOURCE -cf - . | tar -C COPY -xf - && sync -f COPY
bool tarTree(const std::string& from, const std::string& to);

}  // namespace bench
