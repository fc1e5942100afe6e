// Arbitrary bytes as a source: the run must not crash, and every record in
// the region files must be well formed.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "conversion/convert.h"

namespace {

using namespace quendra::conversion;

// Aborting is what makes libFuzzer record the current input as a crash, and the message names the
// broken rule.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

// A file that does not exist gives an empty string, and the region check below relies on that.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text must end with CR LF. That ending is dropped and the rest is split at each CR LF, so
// "a\r\n\r\nb\r\n" gives "a", "", "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    require(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n", "file ends with CR LF");
    text.remove_suffix(2);
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find("\r\n", start);
        // At the last line `end` is npos, and npos as a length takes the rest of the text.
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return lines;
}

bool startsWith(std::string_view text, const std::string& prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Checks the records of one region file; returns the number of cheats.
void checkRegionFile(const std::string& text, Region region) {
    // Each record is read in order as a section line, the type line, an n= line, a c= line, an
    // optional c0= line, then the numbered cheats and a closing empty line. next() aborts if the
    // file ends partway through a record.
    const auto lines = splitLines(text);
    const RegionInfo& info = regionInfo(region);
    std::size_t i = 0;
    const auto next = [&]() -> std::string_view {
        require(i < lines.size(), "record cut short");
        return lines[i++];
    };
    while (i < lines.size()) {
        const std::string_view section = next();
        require(section.size() >= 5 && section.front() == '[' && section.back() == ']', "section line");
        // Bytes 3 and 4 of the section line, together with a '_' at byte 5, decide the region. ES
        // must appear in the Pal file and nowhere else, PS in the Jap file and nowhere else, and
        // the US file holds neither.
        const std::string_view regionChars = section.substr(3, 2);
        const bool sectionSaysPal = regionChars == "ES" && section.size() > 5 && section[5] == '_';
        const bool sectionSaysJap = regionChars == "PS" && section.size() > 5 && section[5] == '_';
        require(sectionSaysPal == (region == Region::Pal), "pale.dat holds exactly the ES serials");
        require(sectionSaysJap == (region == Region::Jap), "jap.dat holds exactly the PS serials");
        require(next() == info.typeLine, "type line matches the region file");
        require(startsWith(next(), "n="), "name line");
        const std::string_view countLine = next();
        require(startsWith(countLine, "c="), "count line");
        // Converting the number back to text rejects anything but plain digits: "c=007" gives 7
        // and then "7", which does not match, and an empty "c=" gives "0", which does not match
        // "". A negative count fails the second test.
        const long count = std::strtol(std::string(countLine.substr(2)).c_str(), nullptr, 10);
        require(std::to_string(count) == countLine.substr(2) && count >= 0, "count in decimal");
        bool any = false;
        // A c0= line holds codes that have no title of their own, and it counts as a cheat block.
        if (i < lines.size() && startsWith(lines[i], "c0=")) {
            require(lines[i].find('?') == std::string_view::npos, "no ? in kept codes");
            ++i;
            any = true;
        }
        for (long k = 1; k <= count; ++k) {
            const std::string_view title = next();
            require(startsWith(title, "d" + std::to_string(k) + "="), "cheats numbered 1..N without gaps");
            any = true;
            // The title of cheat k is followed either by its c<k>= line or, when it has no codes,
            // by an empty line.
            if (i < lines.size() && startsWith(lines[i], "c" + std::to_string(k) + "=")) {
                const std::string_view codes = next();
                require(title.find('?') == std::string_view::npos && codes.find('?') == std::string_view::npos,
                        "no ? in a kept cheat with codes");
            } else {
                require(next().empty(), "a codeless cheat is followed by an empty line");
            }
        }
        // A record with c=0 and no c0= line has no cheat block and is rejected.
        require(any, "a record has a cheat block");
        require(next().empty(), "a record ends with an empty line");
    }
}

// The scratch directory is tried first under /dev/shm and then under /tmp. The run aborts when
// neither can be made.
struct Workspace {
    std::string dir;
    // Memory-backed when the machine has /dev/shm: thousands of runs a
    // second create and remove files here.
    Workspace() {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/quendra-fuzz-XXXXXX";
            // mkdtemp replaces the XXXXXX in the buffer with the name it created.
            if (::mkdtemp(pattern.data()) != nullptr) {
                dir = pattern;
                return;
            }
        }
        std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The directory is made on the first input and serves every later one. The source is
    // overwritten each run and the region files are unlinked below.
    static const Workspace workspace;
    const std::string source = workspace.dir + "/codelist.inf";
    {
        // The inner scope closes the stream, so the bytes are flushed before convertSource reads
        // them.
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Both ways of writing, chosen by the input's length: the writer thread
    // costs a thread start per input, writing in turn does not. Progress is
    // told at every title line.
    RunOptions options;
    options.writerThread = (size & 1) == 0;
    std::int32_t lastTold = 0;
    // Line numbers told to the callback must rise strictly from one call to the next.
    options.progress = {[&](std::int32_t line) {
                            require(line > lastTold, "progress goes forward");
                            lastTold = line;
                        },
                        std::chrono::milliseconds(0)};
    const RunOutcome outcome = convertSource(source, workspace.dir, options);
    require(outcome.status == RunStatus::Converted, "a run into a writable directory converts");
    require(lastTold <= outcome.counts.linesRead, "progress tells lines of the source");

    std::int64_t records = 0;
    // Each region's file is checked against its own written count, taken by the enum's value, and
    // is then removed so that the next input starts with none.
    for (const Region region : {Region::Pal, Region::Jap, Region::Us}) {
        const std::string file = workspace.dir + "/" + std::string(regionInfo(region).fileName);
        const std::string text = readFile(file);
        const auto written = outcome.counts.recordsWritten[static_cast<std::size_t>(region)];
        require(text.empty() == (written == 0), "a region file exists exactly when records were written");
        if (!text.empty()) checkRegionFile(text, region);
        records += written;
        ::unlink(file.c_str());
    }
    require(records == outcome.counts.totalRecords(), "record counts add up");

    // Every cheat counted as dropped is a finding of that kind; the details
    // stay bounded, short and safe to print, at lines an editor shows.
    const Findings& findings = outcome.findings;
    if (outcome.status == RunStatus::Converted) {
        require(findings.count(FindingKind::CheatDropped) == outcome.counts.cheatsDropped,
                "a finding for every dropped cheat");
        // Findings of a missing game header may occur only when no records at all were written.
        require(findings.count(FindingKind::NoGameHeader) == 0 || records == 0, "no records without a game header");
    }
    std::int64_t counted = 0;
    for (std::size_t kind = 0; kind < kFindingKindCount; ++kind)
        counted += findings.count(static_cast<FindingKind>(kind));
    require(counted == findings.total(), "the counts by kind add up");
    require(findings.details().size() <= Findings::kDetailsKept + 3, "the details stay bounded");
    for (const Finding& finding : findings.details()) {
        // A line number may exceed linesRead by the count of lone line feeds.
        require(finding.line >= 0 && finding.line <= outcome.counts.linesRead + findings.loneLineFeeds,
                "a finding's line is a source line");
        require(finding.text.size() <= 1000, "a finding's text is short");
        for (const char c : finding.text) {
            // Bytes below 0x20 and 0x7f are rejected, while bytes from 0x80 up pass because of the
            // cast to unsigned char.
            require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a finding's text holds no control byte");
        }
    }
    return 0;
}
