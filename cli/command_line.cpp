/*
 * Turns the converter's argument list into Options or a usage error, and builds its help text.
 * parseCommandLine puts a program name in front of the arguments, hands writable copies to
 * getopt_long, and maps each option to a flag or to the output directory. It stops at the first
 * bad option, then requires exactly one operand unless help or version was asked for. usageText
 * splices the platform's wording on the default folder and on interrupts into one fixed help text.
 */
#include "cli/command_line.h"

#include <getopt.h>

namespace quendra::cli {

namespace {

// These values are not in the short option string ":o:hq", so they can only come from the long
// options that return them.
constexpr int kVersionOption = 'V';
constexpr int kCheckOption = 'C';
constexpr int kReplaceOption = 'R';

// getopt_long finds the end of the table by the all-null entry; each entry returns either its
// short letter or one of the constants above.
const option kLongOptions[] = {
    {"out", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"quiet", no_argument, nullptr, 'q'},
    {"check", no_argument, nullptr, kCheckOption},
    {"replace", no_argument, nullptr, kReplaceOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// What getopt_long refused, named the way the user wrote it.
std::string refusedOption(const std::string& written, int shortOption) {
    // A long option is named up to any '=': "--colour=red" is reported as "--colour"; otherwise
    // the short letter getopt_long left in optopt is used, so "-x" gives "-x".
    if (written.rfind("--", 0) == 0) return written.substr(0, written.find('='));
    return std::string("-") + static_cast<char>(shortOption);
}

}  // namespace

// On success error is empty; on a usage error the options parsed so far come back together with
// the reason.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
    // getopt_long permutes and reads a C argument vector: give it copies.
    std::vector<std::string> strings{"quendra-convert"};
    // getopt_long expects a program name in argv[0], and argv below points into these strings, so
    // they must not change size while it is in use.
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : strings) argv.push_back(text.data());
    // Like a C argv, the vector ends with a null pointer.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(strings.size());

    ParseResult result;
    Options& options = result.options;
    optind = 0;  // a fresh scan, also on a second call
    opterr = 0;  // the messages are ours
    int option;
    // The leading ':' makes getopt_long return ':' for an option whose argument is missing and '?'
    // for an unknown one, so the two errors get different messages.
    while ((option = ::getopt_long(argc, argv.data(), ":o:hq", kLongOptions, nullptr)) != -1) {
        switch (option) {
            case 'o':
                options.outDir = optarg;
                break;
            case 'h':
                options.help = true;
                break;
            case kVersionOption:
                options.version = true;
                break;
            case 'q':
                options.quiet = true;
                break;
            case kCheckOption:
                options.check = true;
                break;
            case kReplaceOption:
                options.replace = true;
                break;
            case ':':
                // optind has already moved past the option word, so argv[optind - 1] is the "-o"
                // or "--out" that had no argument after it.
                return {options, std::string(argv[optind - 1]) + " needs a directory"};
            default:
                // Reached for '?' and for any other unexpected value getopt_long returns.
                return {options, "unknown option " + refusedOption(argv[optind - 1], optopt)};
        }
    }
    // With help or version no source is needed, so "--help" on its own is valid.
    if (options.help || options.version) return result;
    // getopt_long has moved the operands behind the options, so they run from optind to argc: "-q
    // a.inf -o out" leaves one operand, a.inf.
    const int operands = argc - optind;
    if (operands == 0) return {options, "no source given"};
    if (operands > 1) return {options, "more than one source given"};
    options.source = argv[optind];
    // "-o ''" sets outDir to empty text and is refused here, while leaving out -o leaves outDir
    // unset; source errors are reported first.
    if (options.outDir && options.outDir->empty()) return {options, "the output directory is empty text"};
    return result;
}

namespace {

// Where a copy appends without -o, in each system's own terms.
// What stops a run between two records, and the status it then exits with.
#ifdef _WIN32
constexpr const char* kInterruptHelp =
    "130 after Ctrl-C and 149 after Ctrl-Break,\n"
    "which stop it between two records.\n";
#else
// This goes into the exit-status paragraph of the help text, after "unusable paths (nothing
// written), ".
constexpr const char* kInterruptHelp =
    "128 + the signal when SIGINT, SIGTERM\n"
    "or SIGHUP stopped it between two records.\n";
#endif

#ifdef _WIN32
// This continues the "-o, --out DIR" help line after "(default: beside this".
constexpr const char* kDefaultFolderHelp =
    "                 program; for a copy installed by the .msi, and for one in\n"
    "                 a folder it cannot write, %LOCALAPPDATA%\\Quendra)\n";
#else
constexpr const char* kDefaultFolderHelp =
    "                 program; for an installed copy, the user's data folder\n"
    "                 $XDG_DATA_HOME/quendra, by default ~/.local/share/quendra)\n";
#endif

}  // namespace

std::string usageText() {
    // Literals are joined to std::string pieces with +, so the platform texts land in their places
    // in the help.
    return "Usage: quendra-convert [-q] [--replace] [-o DIR | --out DIR] SOURCE\n"
           "  or:  quendra-convert --check [-q] [--replace] [-o DIR] SOURCE\n"
           "Converts a [vell] cheat database (codelist.inf) into the Tisko! region files\n"
           "pale.dat, jap.dat and us.dat, appending one record per game.\n"
           "\n"
           "  -o, --out DIR  append to the region files in DIR (default: beside this\n" +
           std::string(kDefaultFolderHelp) +
           "      --check    convert nothing: list every warning and, for each region\n"
           "                 file, the records a conversion would append and how many\n"
           "                 of them it already holds; writes and creates nothing\n"
           "      --replace  the records replace the sections of the same name already\n"
           "                 in the region files (every copy), instead of adding to\n"
           "                 them; each region file written to is rewritten whole and\n"
           "                 put in place at once; with --check: how many it would\n"
           "                 replace\n"
           "  -q, --quiet    print the summary line only, no warnings\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "After the summary, warnings on stderr (at most 20; --check lists every one,\n"
           "as it finds them) tell what the source left out, as SOURCE:LINE: warning:\n"
           "TEXT, LINE counted as editors count lines, control characters escaped:\n"
           "  cheat \"T\" dropped: it holds \"?\"   a cheat is dropped when one of its code\n"
           "                                  lines holds \"?\", or its title does and it\n"
           "                                  has codes\n"
           "  cheat \"T\" kept although ...     its title holds \"?\" but it has no codes\n"
           "  cheat \"T\" has no codes: ...     its record holds an empty line there, where\n"
           "                                  some readers stop reading the record\n"
           "  game \"G\" not written: ...       no serial (#name#serial#), no cheats, all\n"
           "                                  cheats dropped, or the source ends without\n"
           "                                  \".end\" after it (add a \".end\" line)\n"
           "  cheats or codes ... go nowhere  they stand before the first game header or\n"
           "                                  after \".end\": move them under a header\n"
           "  no game header ... found        not a [vell] database (UTF-16, binary, or\n"
           "                                  a region file picked by mistake)\n"
           "  line feeds (LF) follow no CR    lines end only at CR LF or CR: save the\n"
           "                                  file with CR LF line ends\n"
           "\n"
           "Exit status: 0 converted (also with warnings), 1 the conversion failed\n"
           "(a region file it cannot append to is found before the first record;\n"
           "records written before a later failure stay whole), 2 bad usage or\n"
           "unusable paths (nothing written), " + std::string(kInterruptHelp) +
           "--check exits as a conversion would.\n";
}

}  // namespace quendra::cli
