// The command line: one row a command, options in any position, a help text
// for each command.
#include "base/command_status.h"
#include "cli/qvdict.h"
#include "exchange/exchange_commands.h"
#include "player/player_commands.h"
#include "translators/translator_commands.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "dictionary_files.h"
#include "rules/finding_rules.h"
#include "journal_core.h"
#include "product_version.h"
#include "base/utf8_path.h"

namespace qvdict::cli {

namespace {

// One option of a command's row. Parse reads name, alias and value to recognise it, Synopsis and
// CommandHelp print it. Parse does not look at required, which only changes the synopsis: the run
// function of a command with such an option tests for it, as merge and export do.
struct Option {
    const char* name;   // "--json"
    const char* alias;  // "-o", or null
    const char* value;  // the value's name in the help, or null for a flag
    const char* help;
    bool required = false;  // shown without brackets; the command refuses to run without it
};

// What Parse makes of the words after the command's name. Options are kept under Option::name even
// when the alias was typed, so "-o x.bin" is found by Value("--output"), not by Value("-o").
struct Arguments {
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;  // by name
    // Points at the caller's list without owning it. RunQvdict sets it before any run function is
    // called, so install, uninstall and doctor dereference it without a test.
    const GameBuildList* builds = nullptr;        // the builds install, uninstall and doctor recognise

    // The way to ask for a flag: it is stored with an empty value, so its presence is what counts.
    bool Has(const char* name) const { return options.count(name) != 0; }
    // Null means the option was not given, while "--output=" gives a pointer to an empty string.
    // The pointer leads into the map and is good as long as this object is.
    const std::string* Value(const char* name) const {
        const auto it = options.find(name);
        return it == options.end() ? nullptr : &it->second;
    }
};

// One row of the command table. Parsing, both kinds of help and the dispatch in RunQvdict read the
// same row, so a change to it reaches them all.
struct Command {
    const char* name;
    // Parse also quotes this after "expected" when the number of operands is wrong.
    const char* operands;  // as the synopsis shows them
    // Parse holds the operands to these bounds before run is called, so run may index up to
    // minOperands - 1 without looking; anything beyond that it must test itself.
    int minOperands, maxOperands;  // maxOperands -1: any number
    std::vector<Option> options;
    const char* summary;
    const char* details;
    // A plain function pointer, so the lambdas in the table can capture nothing: whatever a
    // command needs has to come through args. The result becomes the exit status.
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
    void (*moreHelp)(std::ostream& out) = nullptr;  // after details
};

// Shared by the check, stats and doctor rows, which each hold a copy.
const Option kJsonOption = {"--json", nullptr, nullptr, "the same for machines, as one JSON object"};
const Option kExeOption = {"--exe", nullptr, "NAME", "the game's executable, where the folder holds more than one"};

// The order here is the order of the list in Usage, and RunQvdict takes the first row whose name
// matches, so names must differ. Within a row, the strings that continue on a new line carry their
// own indentation, because the help prints them as they stand.
const Command kCommands[] = {
    {"build", "GAMEDIR", 1, 1, {{"--output", "-o", "FILE", "where to write it (default GAMEDIR/mes_chs_save.bin)"}},
     "write the image of the comparison files, as the game's Shift+F9 export does",
     "The image holds every pair of GAMEDIR/mes_chs/*.txt encrypted, exactly as the game\n"
     "exports it. Ship it as mes_chs.bin: the game reads it after the comparison files.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         // An omitted option is passed on as an empty name, so "--output=" and no option at all
         // are the same to BuildCommand.
         const std::string* file = a.Value("--output");
         return translators::BuildCommand(a.operands[0], file != nullptr ? *file : "", out, err);
     }},
    {"check", "GAMEDIR", 0, 1, {kJsonOption, {"--list-rules", nullptr, nullptr, "print the rules below and stop"}},
     "report what the game loses or shows otherwise than written, and a proofreader's\n"
     "      catches, each as file:line: level: message [rule]",
     "Levels: error = the game loses a translation or shows it otherwise than written;\n"
     "warning = ambiguous, without effect, or a proofreader's catch. A comment line\n"
     "\";ignore: RULE, RULE\" directly above a pair silences those rules for that pair.\n"
     "A glossary.csv in the comparison folder (UTF-8 CSV, columns term,translation and\n"
     "perhaps note; accepted translations separated by '|') is checked when it is there.\n"
     "\n"
     "rules:\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         // Comes before the operand test because listing the rules needs no folder; a GAMEDIR
         // given along with it is ignored.
         if (a.Has("--list-rules")) {
             a.Has("--json") ? rules::ListRulesJson(out) : rules::ListRules(out);
             return base::kExitClean;
         }
         // The row allows zero operands for the sake of --list-rules, so Parse lets a bare "qvdict
         // check" through and the missing folder has to be caught here, before operands[0] is
         // read.
         if (a.operands.empty()) {
             err << "qvdict check: expected GAMEDIR, got 0 arguments; see qvdict check --help\n";
             return base::kExitCannotRun;
         }
         return translators::CheckCommand(a.operands[0], a.Has("--json"), out, err);
     },
     rules::ListRules},
    {"lookup", "GAMEDIR TEXT", 2, 2,
     {{"--after", nullptr, "HEX",
       "the bytes after the line's terminating NUL in the script (up to 64 hexadecimal digits,\n"
       "                 padded with zero bytes); without it only plain entries are asked"}},
     "what the game shows for the UTF-8 line TEXT, and which file and line gave it",
     "The game asks the comparison files, signed entry first, then the shipped image.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         // The hexadecimal text is handed over unread, and null when the option is absent, which
         // is how plain entries alone are asked for.
         return translators::LookupCommand(a.operands[0], a.operands[1], a.Value("--after"), out, err);
     }},
    {"todo", "GAMEDIR", 1, 1,
     {{"--suggest", nullptr, nullptr,
       "under each line, up to three translated sources most like it, with their translations\n"
       "                 and a similarity from 0 to 1: first the same text at another place (1.00)"}},
     "the journal's lines the game still shows untranslated, ready to fill in, then the lines flagged in the game",
     "Reads GAMEDIR/text_jp.txt. A line whose only entry has an empty translation counts\n"
     "as untranslated: the game shows it empty. The lines players flagged with Shift+F2\n"
     "(GAMEDIR/text_flag.txt) follow apart, each once, with where and when it was flagged\n"
     "and the translation the player saw.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         return translators::TodoCommand(a.operands[0], a.Has("--suggest"), out, err);
     }},
    {"merge", "JOURNAL...", 1, -1, {{"--into", nullptr, "FILE", "the comparison file to add the pairs to", true}},
     "add the pairs translators filled in, from one or more journals, to a comparison file",
     "Keeps FILE as it is and adds each filled pair with its script comment; a pair whose\n"
     "source FILE or a comparison file beside it already translates is skipped, and said\n"
     "where; records left empty stay out. Journals are only read. FILE is written whole\n"
     "through a temporary file, so merging the same journals again changes nothing; a\n"
     "link is written through, a read-only FILE refused, and merges into one FILE take\n"
     "turns. A journal the game misreads (not UTF-8, CR-only line ends, a line over 1499\n"
     "bytes, a folder) is refused with its lines, exit status 1, and nothing is merged.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         const std::string* into = a.Value("--into");
         // Parse accepts the command without --into, so this test is what keeps the dereference
         // below from meeting null.
         if (into == nullptr) {
             err << "qvdict merge: --into FILE is needed; see qvdict merge --help\n";
             return base::kExitCannotRun;
         }
         // With no upper bound on operands, every one of them is a journal, passed in the order
         // typed.
         return translators::MergeCommand(a.operands, *into, out, err);
     }},
    {"stats", "GAMEDIR", 1, 1,
     {kJsonOption,
      {"--html", nullptr, "FILE",
       "write the progress page to FILE: one HTML file, readable offline and without scripts"}},
     "pairs, findings, the journal's coverage and the lines flagged in the game, per file and per script",
     "Pairs are counted as the game keeps them: signed and plain, and those of override\n"
     "files. Scripts are told by the \"; NAME\" comments the journal writes before each\n"
     "script's lines. Coverage: the journal's lines the game now translates, and those\n"
     "still missing. Flags: the distinct lines flagged with Shift+F2 (GAMEDIR/text_flag.txt).\n"
     "Progress, in lines and in characters of source: translated, flagged (translated, and\n"
     "flagged in the game) and untranslated (an empty translation, or journaled and still\n"
     "missing), per file, per script and in all; the progress page draws the same numbers.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         // Null for the page's name means that no page was asked for.
         return translators::StatsCommand(a.operands[0], a.Has("--json"), a.Value("--html"), out, err);
     }},
    {"export", "GAMEDIR", 1, 1,
     {{"--output", "-o", "FILE", "the file to write: NAME.po, NAME.pot (a template) or NAME.csv", true},
      {"--format", nullptr, "FORMAT", "po, pot or csv, whatever FILE's name ends in"}},
     "the translations as a PO catalogue or a CSV sheet, for PO editors, platforms and spreadsheets",
     "One entry per key the game keeps (the source and its signature, as msgctxt), holding\n"
     "the translation the game shows, overrides applied, and one with an empty translation\n"
     "for every line of the journal still untranslated. Notes above a pair become\n"
     "translator's comments, its script and its places extracted comments and references;\n"
     "a review mark, or ordinary files disagreeing on the translation, make it fuzzy.\n"
     "Edit the file in any PO editor or spreadsheet, then bring it back with qvdict import.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         const std::string* file = a.Value("--output");
         // As with merge, the required option is tested here and not by Parse. The message names
         // -o, the form the synopsis shows.
         if (file == nullptr) {
             err << "qvdict export: -o FILE is needed; see qvdict export --help\n";
             return base::kExitCannotRun;
         }
         return exchange::ExportCommand(a.operands[0], *file, a.Value("--format"), out, err);
     }},
    {"import", "FILE GAMEDIR", 2, 2,
     {{"--into", nullptr, "FILE", "where new pairs go (default mes_chs/imported.txt)"},
      {"--format", nullptr, "FORMAT", "po or csv, whatever FILE's name ends in"}},
     "bring a PO catalogue or CSV sheet back into the comparison files, changing only what was edited",
     "Each translation goes to the pair(s) the game takes it from: only the text after the\n"
     "marks changes, every other byte stays. A translation for a key no file has (a line of\n"
     "the journal) is added to --into under its script's comment. Fuzzy sets the review\n"
     "mark, not fuzzy clears it; translator's comments replace the notes above the pair.\n"
     "The whole file is checked first: on any problem (one message per entry) nothing\n"
     "changes and the exit status is 1. Importing an unchanged export changes nothing.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         // The operands run the other way round from export: the exchanged file is first and the
         // game folder second. The two options go on as null when omitted, leaving the defaults to
         // ImportCommand.
         return exchange::ImportCommand(a.operands[0], a.operands[1], a.Value("--format"), a.Value("--into"), out, err);
     }},
    {"install", "GAMEDIR", 1, 1, {kExeOption, {"--replace-backup", nullptr, nullptr,
       "after a game update: keep a copy of the executable as it is now in place of an\n"
       "                 older backup (install says which it replaces)"}},
     "for players: make the game's executable load qorvan.dll, once its build is recognised",
     "GAMEDIR is the game's folder or its executable. The original is kept beside it as\n"
     "EXE.qorvan-backup, read back before the executable is changed. qorvan.dll must be in\n"
     "the folder already. One install or uninstall at a time works on a folder.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         // The value of --exe lives in the parsed arguments, which outlast this call.
         player::InstallOptions options;
         options.exe = a.Value("--exe");
         options.replaceBackup = a.Has("--replace-backup");
         return InstallCommand(a.operands[0], options, *a.builds, out, err);
     }},
    {"uninstall", "GAMEDIR", 1, 1, {kExeOption}, "for players: put the original executable back, byte for byte",
     "GAMEDIR is the game's folder or its executable. A backup left from an earlier install\n"
     "beside an executable a game update replaced is named, with what to do.\n",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         return player::UninstallCommand(a.operands[0], a.Value("--exe"), *a.builds, out, err);
     }},
    {"doctor", "GAMEDIR", 1, 1, {kJsonOption},
     "for players, when nothing is translated: checks the executable, the DLLs, the folder's rights, the "
     "translations, the journal and every voice/*.ogg, and says what to do",
     "",
     [](const Arguments& a, std::ostream& out, std::ostream& err) {
         return player::DoctorCommand(a.operands[0], a.Has("--json"), *a.builds, out, err);
     }},
};

// Builds the line both helps show, preferring the short alias and bracketing what may be left out:
// "build GAMEDIR [-o FILE]", but "merge JOURNAL... --into FILE" because --into is required.
std::string Synopsis(const Command& command) {
    std::string text = std::string(command.name) + " " + command.operands;
    for (const Option& option : command.options) {
        text += std::string(option.required ? " " : " [") + (option.alias != nullptr ? option.alias : option.name);
        if (option.value != nullptr) text += std::string(" ") + option.value;
        if (!option.required) text += "]";
    }
    return text;
}

// The caller picks the stream: out when help was asked for, err when the command line was wrong,
// so that an error does not mix with a command's output.
void Usage(std::ostream& out) {
    out << "usage: qvdict COMMAND ARGUMENTS [options]\n"
           "       qvdict COMMAND --help     qvdict --help     qvdict --version\n"
           "\n"
           "Reads a game folder exactly as the game does: the comparison files\n"
           "GAMEDIR/"
        << kComparisonFolder
        << "/*.txt (override files _*.txt replace in a second pass; subfolders are\n"
           "not read), the shipped image GAMEDIR/"
        << kImageFileName << " and the journal GAMEDIR/" << kJournalFileName
        << ".\n"
           "\n"
           "commands:\n";
    for (const Command& command : kCommands) {
        out << "  " << Synopsis(command) << "\n      " << command.summary << "\n";
    }
    out << "\n"
           "exit status: 0 done (check, doctor: no errors), 1 check or doctor found errors,\n"
           "lookup found no translation, import found bad entries (and changed nothing),\n"
           "install found an executable it cannot change, uninstall a changed executable\n"
           "or a stale backup, merge, todo or stats a journal the game misreads, 2 the tool\n"
           "could not run.\n";
}

// Adds the full stop after the summary itself, so summaries in the table end without one. The
// details must end with a line break, or be empty as doctor's are, because what follows starts
// straight after them.
void CommandHelp(const Command& command, std::ostream& out) {
    out << "usage: qvdict " << Synopsis(command) << "\n\n" << command.summary << ".\n\n" << command.details;
    // For check the details end with the heading "rules:", and the list printed here goes under
    // it.
    if (command.moreHelp != nullptr) command.moreHelp(out);
    if (!command.options.empty()) out << "\noptions:\n";
    for (const Option& option : command.options) {
        // Both spellings appear here, unlike in the synopsis: "-o, --output FILE".
        std::string names = option.alias != nullptr ? std::string(option.alias) + ", " + option.name : option.name;
        if (option.value != nullptr) names += std::string(" ") + option.value;
        out << "  " << names << "\n                 " << option.help << "\n";
    }
}

// Words are compared whole, so a shortened "--out" is not found. The result points into the
// command's own row, and null means the command has no such option.
const Option* FindOption(const Command& command, const std::string& word) {
    for (const Option& option : command.options) {
        if (word == option.name || (option.alias != nullptr && word == option.alias)) return &option;
    }
    return nullptr;
}

// Operands and options in any order; "--" ends the options.
bool Parse(const Command& command, const std::vector<std::string>& words, Arguments* args, bool* help,
           std::ostream& err) {
    // Every false return below has already written one message, made of this prefix and the hint
    // after it, so the caller adds none.
    const std::string prefix = std::string("qvdict ") + command.name + ": ";
    const std::string see = "; see qvdict " + std::string(command.name) + " --help\n";
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        // A lone "-" and an empty word are shorter than two characters and count as operands.
        // After "--" even "-x" does, which is how a text starting with a dash can be looked up.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            args->operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Stops at once, with the operands perhaps incomplete and not counted, so "qvdict build
        // --help" works without a folder. Words before it were still checked: an unknown option
        // ahead of --help is an error, one after it is never read.
        if (word == "--help" || word == "-h") {
            *help = true;
            return true;
        }
        std::string value;
        const std::size_t equals = word.find('=');
        // Only long options take a value after "=". "-o=x.bin" is looked up whole and reported as
        // unknown.
        const bool inlineValue = word.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inlineValue) {
            // Split at the first "=", so "--output=a=b" gives the value "a=b". The value is taken
            // before the word is cut, since the cut removes it.
            value = word.substr(equals + 1);
            word.resize(equals);
        }
        const Option* option = FindOption(command, word);
        if (option == nullptr) {
            err << prefix << "unknown option " << word << see;
            return false;
        }
        // Without this, "--json=no" would switch the flag on, because flags are judged by
        // presence.
        if (option->value == nullptr && inlineValue) {
            err << prefix << word << " takes no value" << see;
            return false;
        }
        if (option->value != nullptr && !inlineValue) {
            if (i + 1 == words.size()) {
                err << prefix << word << " needs " << option->value << see;
                return false;
            }
            // The next word is the value whatever it looks like, so "-o --help" names a file
            // "--help". Advancing i keeps it from being read again as an operand or option.
            value = words[++i];
        }
        // Storing under the full name catches a repeat in either spelling: "-o a --output b" fails
        // at the second, because emplace does not replace an entry already there.
        if (!args->options.emplace(option->name, value).second) {
            err << prefix << word << " given twice" << see;
            return false;
        }
    }
    // Counted after the loop, since operands may stand on either side of the options.
    const auto count = int(args->operands.size());
    if (count < command.minOperands || (command.maxOperands >= 0 && count > command.maxOperands)) {
        err << prefix << "expected " << command.operands << ", got " << count
            << (count == 1 ? " argument" : " arguments") << see;
        return false;
    }
    return true;
}

}  // namespace

// Answers the general help and version first, then finds the command's row, parses the remaining
// words against it and runs it. The returned number is the process's exit status.
int RunQvdict(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const GameBuildList& builds) {
    // Must come before args[0] is read. A bare "qvdict" gets the same text as --help, but on err
    // and with a failing status.
    if (args.empty()) {
        Usage(err);
        return base::kExitCannotRun;
    }
    const std::string& name = args[0];
    // "help" counts as the general help only when it stands alone; "help build" goes on to the
    // table below.
    if (name == "--help" || name == "-h" || (name == "help" && args.size() == 1)) {
        Usage(out);
        return base::kExitClean;
    }
    if (name == "--version" || name == "-V") {
        out << "qvdict " << kProductVersion << "\n";
        return base::kExitClean;
    }
    const bool helpFor = name == "help";
    // args[1] exists here, because a lone "help" has already returned above.
    const std::string& wanted = helpFor ? args[1] : name;
    for (const Command& command : kCommands) {
        if (wanted != command.name) continue;
        Arguments parsed;
        parsed.builds = &builds;
        // With "help build" this starts out true, so Parse is skipped and further words are
        // ignored. With "build --help" Parse sets it.
        bool help = helpFor;
        // The first word is the command's name and is left out of what Parse sees.
        if (!help && !Parse(command, std::vector<std::string>(args.begin() + 1, args.end()), &parsed, &help, err)) {
            return base::kExitCannotRun;
        }
        // Tested before run, because Parse also returns true when it stopped at --help with
        // arguments that may be incomplete.
        if (help) {
            CommandHelp(command, out);
            return base::kExitClean;
        }
        return command.run(parsed, out, err);
    }
    // Reached when no row matched. For "help nosuch" the message names "nosuch", the word that was
    // looked for.
    err << "qvdict: unknown command " << wanted << "\n\n";
    Usage(err);
    return base::kExitCannotRun;
}

}  // namespace qvdict::cli
