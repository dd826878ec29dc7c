#pragma once
// What a usage error says, in the program's own words: from the parser's error and what it had
// taken when it gave up, with the nearest option to a mistyped one.
#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace cli {

// Every option name `app` takes ("-y", "--yes", ...), as --help lists them.
std::vector<std::string> optionNamesOf(const CLI::App& app);

// Another command's options, with the option that chooses that command ("--history"; none for
// the copy's).
struct OtherCommand {
    std::string chosenBy;
    std::vector<std::string> names;
};

// The text after "transfer-speed: " for `error`, raised by `app` parsing argv: an option no
// command has comes first, whatever the parser stopped at, and is answered with the nearest of
// `app`'s own names (else of another command's, with that command), or with the other command
// it belongs to.
std::string usageErrorText(const CLI::App& app, const CLI::ParseError& error, int argc, const char* const* argv,
                           const std::vector<OtherCommand>& others);

}  // namespace cli
