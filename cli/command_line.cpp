#include "cli/command_line.h"

namespace quendra::cli {

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    Options& options = result.options;
    bool sourceSeen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "-o" || arg == "--out") {
            if (i + 1 == args.size()) return {options, arg + " needs a directory"};
            options.outDir = args[++i];
        } else if (arg.rfind("--out=", 0) == 0) {
            options.outDir = arg.substr(6);
        } else if (arg == "--") {
            if (i + 2 != args.size() || sourceSeen) return {options, "expected one source after --"};
            options.source = args[++i];
            sourceSeen = true;
        } else if (arg.size() > 1 && arg.front() == '-') {
            return {options, "unknown option " + arg};
        } else if (sourceSeen) {
            return {options, "more than one source given"};
        } else {
            options.source = arg;
            sourceSeen = true;
        }
    }
    if (options.help || options.version) return result;
    if (!sourceSeen) return {options, "no source given"};
    if (options.outDir && options.outDir->empty()) return {options, "the output directory is empty text"};
    return result;
}

std::string usageText() {
    return "Usage: quendra-convert [-o DIR | --out DIR] SOURCE\n"
           "Converts a [vell] cheat database (codelist.inf) into the Tisko! region files\n"
           "pale.dat, jap.dat and us.dat, appending one record per game.\n"
           "\n"
           "  -o, --out DIR  append to the region files in DIR\n"
           "                 (default: the directory of this program)\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Exit status: 0 converted, 1 the conversion failed part way (records\n"
           "written before the failure stay whole), 2 bad usage or unusable paths\n"
           "(nothing written).\n";
}

}  // namespace quendra::cli
