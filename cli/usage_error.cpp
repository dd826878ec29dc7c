/*
 * Turns a failed parse of the command line into one text for the user. The words the parser left
 * over are searched first for an unknown option, which is compared with this command's names and
 * with the other commands'. Only when there is none does the class of the parser's error choose
 * the text. Several classes are told apart further by phrases in the parser's message, and names
 * and values are cut out around them, so that wording is an input here. A message that matches no
 * phrase ends in one general text.
 */
#include "cli/usage_error.h"

#include <algorithm>
#include <optional>

#include <CLI/CLI.hpp>

#include "cli/cli_texts.h"
#include "cli/nearest_name.h"
#include "measure/text/shell_quoted.h"

namespace cli {

namespace {

// A word before any "--" that looks like an option ("-x", "--verfy", "--verfy=3"); after "--"
// every word is a path.
bool looksLikeAnOption(const std::string& word, int argc, const char* const* argv) {
    // A lone "-" is too short to be an option and counts as a path.
    if (word.size() < 2 || word[0] != '-') return false;
    for (int at = 1; at < argc; ++at) {
        // Whichever comes first in argv decides: in "-- -x" the "--" is met first and "-x" is a
        // path. A word that stands on both sides of "--" counts as an option.
        if (std::string(argv[at]) == "--") return false;
        if (argv[at] == word) return true;
    }
    return false;
}

// The option in a word the parser did not take: "--verfy=3" is of "--verfy".
std::string optionOf(const std::string& word) { return word.starts_with("--") ? word.substr(0, word.find('=')) : word; }

// Answers for the first leftover word that looks like an option, and gives nothing when there is
// none, which leaves the parser's error to be read.
std::optional<std::string> unknownOptionText(const CLI::App& app, int argc, const char* const* argv,
                                             const std::vector<OtherCommand>& others) {
    const std::vector<std::string> own = optionNamesOf(app);
    for (const std::string& word : app.remaining()) {
        if (!looksLikeAnOption(word, argc, argv)) continue;
        const std::string option = optionOf(word);
        const std::string quoted = measure::shellQuoted(option);
        // The command each other command is said as: "--history の", or the copy's.
        const auto ofCommand = [](const OtherCommand& other) {
            return other.chosenBy.empty() ? std::string(texts::kCopysOptionNamed)
                                          : other.chosenBy + texts::kOtherCommandsOptionNamed;
        };
        // An exact name of another command goes before a near name of this one: the option is
        // spelled right and only given to the wrong command.
        for (const OtherCommand& other : others)
            if (std::find(other.names.begin(), other.names.end(), option) != other.names.end())
                return other.chosenBy.empty()
                           ? quoted + texts::kCopysOption
                           : quoted + texts::kOtherCommandsOption + other.chosenBy + texts::kOtherCommandsOptionEnd;
        const std::string text = texts::kUnknownOption + quoted + texts::kUnknownOptionEnd;
        if (const auto nearest = nearestName(option, own))
            return text + texts::kDidYouMean + *nearest + texts::kDidYouMeanEnd;
        // None of this command's is near: another command's may be, said with that command.
        for (const OtherCommand& other : others)
            if (const auto nearest = nearestName(option, other.names))
                return text + texts::kDidYouMean + ofCommand(other) + *nearest + texts::kDidYouMeanEnd;
        return text;
    }
    return std::nullopt;
}

std::string extraArgumentsText(const CLI::App& app) {
    std::string text = texts::kExtraArguments;
    // Cleared only when a word is added, so a skipped "--" at the front does not put a blank
    // before the first word shown.
    bool first = true;
    for (const std::string& word : app.remaining()) {
        if (word == "--") continue;  // the end of the options, kept by the parser among the words
        text += (first ? "" : " ") + measure::shellQuoted(word);
        first = false;
    }
    return text;
}

// The arguments not given, by what they are.
std::string missingArgumentsText(const CLI::App& app) {
    std::string named;
    for (const CLI::Option* argument :
         app.get_options([](const CLI::Option* option) { return option->get_positional(); })) {
        // Passes over arguments that may be left out and those that were given.
        if (!argument->get_required() || argument->count() != 0) continue;
        const std::string name = argument->get_name();
        // These must be the names the positional arguments are registered under; one that is not
        // listed is shown by its bare name.
        const std::string said = name == "SOURCE"        ? texts::kMissingSource
                                 : name == "DESTINATION" ? texts::kMissingDestination
                                 : name == "PATH"        ? texts::kMissingPath
                                 : name == "FOLDER"      ? texts::kMissingFolder
                                                         : name;
        named += (named.empty() ? "" : texts::kExcludesMiddle) + said;
    }
    // The error may be about something other than a positional argument; then nothing was named
    // and the general text is used.
    return named.empty() ? texts::kCannotParse : named + texts::kMustBeGiven;
}

// The option the parser's message begins with ("--repeat: 1 required N missing").
std::string leadingName(const std::string& said) { return said.substr(0, said.find_first_of(": ")); }

std::string afterLast(const std::string& said, const std::string& marker) {
    const std::size_t at = said.rfind(marker);
    return at == std::string::npos ? std::string() : said.substr(at + marker.size());
}

// Asks for the error's dynamic type, so a class derived from Kind matches as well.
template <class Kind>
bool is(const CLI::ParseError& error) {
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

bool has(const std::string& said, const char* part) { return said.find(part) != std::string::npos; }

}  // namespace

std::vector<std::string> optionNamesOf(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options([](const CLI::Option* each) { return each->nonpositional(); })) {
        // The parser keeps names without their dashes. They are put back so that the names compare
        // equal to words as typed; an option with a short and a long name gives two entries.
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

std::string usageErrorText(const CLI::App& app, const CLI::ParseError& error, int argc, const char* const* argv,
                           const std::vector<OtherCommand>& others) {
    // Goes before the tests by class, as a mistyped option can make the parser stop at something
    // else, such as an argument it then finds missing.
    if (const auto unknown = unknownOptionText(app, argc, argv, others)) return *unknown;
    const std::string said = error.what();
    // Each of these messages is the parser's own (CLI11 2.1), read for the names in it.
    if (is<CLI::ExtrasError>(error)) return extraArgumentsText(app);
    if (is<CLI::RequiredError>(error)) return missingArgumentsText(app);
    // Every check's text is the program's own, after the option's name.
    if (is<CLI::ValidationError>(error)) return said;
    if (is<CLI::ExcludesError>(error)) {
        // The 10 skipped below is the length of " excludes ": in "--a excludes --b" it is found at
        // 3, and the second name starts at 13.
        const std::size_t at = said.find(" excludes ");
        if (at != std::string::npos)
            return said.substr(0, at) + texts::kExcludesMiddle + said.substr(at + 10) + texts::kExcludesEnd;
    }
    if (is<CLI::ArgumentMismatch>(error)) {
        if (has(said, "At Most")) return leadingName(said) + texts::kGivenTwice;
        // leadingName stops at a colon or a blank, whichever comes first, so it cuts the name from
        // "--x: ..." and from "--x ..." alike.
        if (has(said, "flag override")) return leadingName(said) + texts::kFlagTakesNoValue;
        if (has(said, " missing") || has(said, "At least")) return leadingName(said) + texts::kValueMissing;
        if (has(said, "Expected ")) {
            // Here the name is not in front but between the marker and a comma: "Expected exactly
            // 1 arguments to --repeat, got 0" gives "--repeat".
            const std::string rest = afterLast(said, " arguments to ");
            return rest.substr(0, rest.find(',')) + texts::kValueMissing;
        }
    }
    if (is<CLI::ConversionError>(error)) {
        if (has(said, "too many inputs for a flag") || has(said, "Should be true/false"))
            return leadingName(said) + texts::kFlagTakesNoValue;
        const std::string notAllowed = " is not an allowed value for ";
        // Searched from the end, since the value typed by the user comes earlier and could hold
        // the same phrase. The value starts at 10, after "The value ", and the option's name is
        // all that follows the phrase.
        const std::size_t at = said.rfind(notAllowed);
        if (said.starts_with("The value ") && at != std::string::npos)
            return said.substr(at + notAllowed.size()) + texts::kValueNotTaken +
                   measure::shellQuoted(said.substr(10, at - 10));
        if (said.starts_with("Could not convert: ")) {
            // 19 is the length of "Could not convert: ". From "--repeat = a = b" the first " = "
            // gives the name "--repeat" and the whole value "a = b".
            const std::string rest = said.substr(19);
            const std::size_t equals = rest.find(" = ");
            if (equals != std::string::npos)
                return rest.substr(0, equals) + texts::kValueNotTaken + measure::shellQuoted(rest.substr(equals + 3));
        }
    }
    // Also reached from the classes above when their message holds none of the expected phrases.
    return texts::kCannotParse;
}

}  // namespace cli
