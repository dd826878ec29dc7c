/*
 * Reads the bench's options in one pass and settles what depends on several of them only after the
 * loop, so --quick and --runs may come in either order. The place filter is a string with a comma
 * at both ends, built by parse and searched by wanted.
 */
#include "bench/arguments.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace bench {

Arguments parse(int argc, char** argv) {
    Arguments a;
    bool runsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--folder" || arg == "--disk")
            a.folder = value();
        else if (arg == "--tmpfs")
            a.tmpfs = value();
        else if (arg == "--cli")
            a.cli = value();
        else if (arg == "--runs") {
            // Text without a leading number reads as 0, so it ends up as one run, as do zero and
            // negative counts.
            a.runs = std::max(1, std::atoi(value().c_str()));
            runsGiven = true;
        } else if (arg == "--only") {
            a.only = "," + value() + ",";
        } else if (arg == "--sizes") {
            a.sizes.clear();
            const std::string list = value();
            for (std::size_t at = 0; at < list.size();) {
                // Past the last comma find gives npos, which min turns into the list's end; at
                // then passes it and the loop stops.
                const std::size_t comma = std::min(list.find(',', at), list.size());
                a.sizes.push_back(std::stoull(list.substr(at, comma - at)) * kMiB);
                at = comma + 1;
            }
        } else if (arg == "--quick")
            a.quick = true;
        else if (arg == "--study")
            a.study = true;
        else if (arg == "--times")
            a.times = true;
        else if (arg == "--trees")
            a.trees = true;
        else
            throw std::runtime_error("unknown argument " + arg);
    }
    if (a.sizes.empty()) throw std::runtime_error("--sizes needs at least one size");
    if (a.quick && !runsGiven) a.runs = 3;
    // The trees' places unless told: no btrfs.
    if (a.trees && a.only.empty()) a.only = ",ext4,xfs,tmpfs,disk,ext4->xfs,";
    return a;
}

bool wanted(const Arguments& args, const std::string& label) {
    // The commas make only whole labels match: "ext4" is not found in ",ext4->xfs,".
    return args.only.empty() || args.only.find("," + label + ",") != std::string::npos;
}

}  // namespace bench
