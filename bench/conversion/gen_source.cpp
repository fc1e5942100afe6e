// Writes a synthetic [vell] source database of about the requested size.
//
//   gen_source MEBIBYTES OUT            a realistic database: ~750 games per MiB,
//                                       ~30 cheats a game, 1-4 codes a cheat,
//                                       ~1% of cheats holding "?", CR LF
//   gen_source --long-line MEBIBYTES OUT   one code line of that size, no line end
//   gen_source --empty-lines COUNT OUT     COUNT empty lines (CR LF)
//
// The output depends only on the arguments (fixed seed), and a larger size
// keeps the same shape: games are added until the size is reached.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Every generator starts from this one seed, so a given set of arguments always yields the same
// bytes, and a smaller database is a prefix of a larger one.
constexpr std::uint64_t kSeed = 0x5175656e647261ULL;
constexpr std::uint64_t kMebibyte = 1024 * 1024;

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // One splitmix64 step: the state moves by a fixed odd increment, then two xor-shift-multiply
    // rounds and a final xor-shift mix it into the output.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound).
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    // True for 0 to chance-1 out of 100 values, so percent(15) holds 15 times in 100.
    bool percent(unsigned chance) { return below(100) < chance; }

    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 24> kGameWords = {"Crystal", "Dragon",  "Racing", "Legend", "Night",   "Iron",
                                                         "Shadow",  "Star",    "Soccer", "Tennis", "Blade",   "Quest",
                                                         "Fighter", "Rally",   "Ghost",  "Castle", "Turbo",   "Ninja",
                                                         "Galaxy",  "Pinball", "Hunter", "Storm",  "Kingdom", "Zero"};

// Repeated entries weight the pick: "Infinite" comes up 3 times in 20, "Max" 2 in 20.
constexpr std::array<std::string_view, 20> kCheatVerbs = {
    "Infinite", "Max",  "Have All",   "Unlock", "Always", "No",   "Quick", "Super",        "Infinite", "Max",
    "Infinite", "Have", "Never Lose", "Extra",  "Low",    "Full", "Stop",  "Walk Through", "Moon",     "Debug"};

constexpr std::array<std::string_view, 20> kCheatObjects = {
    "Health", "Money", "Lives",  "Ammo", "Weapons", "Time",  "Items", "Levels", "Energy", "Magic",
    "Keys",   "Cars",  "Tracks", "Fuel", "Gold",    "Power", "Timer", "Walls",  "Jump",   "Menu"};

// "SLUS" and "SLES" appear twice, so each is picked 2 times in 9.
constexpr std::array<std::string_view, 9> kSerialPrefixes = {"SLUS", "SCUS", "SLUS", "SLES", "SCES",
                                                             "SLES", "SLPS", "SCPS", "SLPM"};

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kCrLf = "\r\n";

// Buffers output into blocks of about 1 MiB, and counts every byte handed to put, flushed or not,
// so size checks need no flush.
class Writer {
public:
    explicit Writer(std::FILE* out) : out_(out) {}
    ~Writer() { flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Flushing first keeps the buffer at most kFlushAt bytes, unless a single text is larger than
    // that; such a text is still appended whole.
    void put(std::string_view text) {
        if (buffer_.size() + text.size() > kFlushAt) flush();
        buffer_.append(text);
        written_ += text.size();
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    void line(std::string_view text) {
        put(text);
        put(kCrLf);
    }
    void flush() {
        // Any short fwrite ends the program with status 1, so a partly written file never passes
        // for a finished one.
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) {
            std::perror("gen_source: write");
            std::exit(1);
        }
        buffer_.clear();
    }
    std::uint64_t written() const { return written_; }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    std::FILE* out_;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

std::string hexDigits(Random& random, std::size_t count) {
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) digits += kHex[random.below(16)];
    return digits;
}

// "8001A2B4 0063": a code type digit, an address, a value.
std::string codeLine(Random& random, bool withQuestion) {
    static constexpr std::string_view kTypes = "88888DDE3";
    std::string code(1, kTypes[random.below(kTypes.size())]);
    code += '0';
    code += hexDigits(random, 6);
    code += ' ';
    code += withQuestion ? "00??" : hexDigits(random, 4);
    return code;
}

// The title opens with a quote and gets no closing one, e.g. "Max Lives P2 (Level ?).
std::string cheatTitle(Random& random, bool withQuestion) {
    std::string title = "\"";
    title += random.pick(kCheatVerbs);
    title += ' ';
    title += random.pick(kCheatObjects);
    if (random.percent(15)) {
        title += " P";
        title += std::to_string(1 + random.below(2));
    }
    if (withQuestion) title += " (Level ?)";
    return title;
}

// One to three words, a sequel number 2-4 for one game in five, then a serial of five decimal
// digits, as in "#Dragon Star 3#SLES-01234#".
std::string gameHeader(Random& random) {
    std::string name;
    const std::size_t words = 1 + random.below(3);
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) name += ' ';
        name += random.pick(kGameWords);
    }
    if (random.percent(20)) {
        name += ' ';
        name += std::to_string(2 + random.below(3));
    }
    std::string serial(random.pick(kSerialPrefixes));
    serial += '-';
    for (int i = 0; i < 5; ++i) serial += kHex[random.below(10)];
    // Most headers close the serial with a "#", some leave it open.
    return "#" + name + "#" + serial + (random.percent(90) ? "#" : "");
}

// Codes per cheat: mostly one or two, up to four.
std::size_t codeCount(Random& random) {
    // Gives 1, 2, 3 or 4 codes 45, 30, 15 and 10 times in 100, about 1.9 codes a cheat.
    const std::size_t roll = random.below(100);
    if (roll < 45) return 1;
    if (roll < 75) return 2;
    if (roll < 90) return 3;
    return 4;
}

void writeCheat(Writer& out, Random& random) {
    // About 1% of cheats hold a "?": half in the title, half in a code.
    const bool question = random.below(1000) < 10;
    const bool inTitle = question && random.percent(50);
    out.line(cheatTitle(random, inTitle));
    const std::size_t codes = codeCount(random);
    // With no question in a code, questionCode is set to codes, an index the loop below never
    // reaches.
    const std::size_t questionCode = question && !inTitle ? random.below(codes) : codes;
    for (std::size_t i = 0; i < codes; ++i) {
        if (random.percent(1)) out.put("  ");  // an indented code line now and then
        out.line(codeLine(random, i == questionCode));
    }
}

void writeGame(Writer& out, Random& random) {
    out.line(gameHeader(random));
    if (random.percent(5)) out.line("; codes by a reader, checked on hardware");
    // 20 to 40 cheats, 30 on average.
    const std::size_t cheats = 20 + random.below(21);
    for (std::size_t i = 0; i < cheats; ++i) writeCheat(out, random);
    out.line(".end");
    if (random.percent(30)) out.line("");
}

std::uint64_t writeDatabase(Writer& out, std::uint64_t targetBytes) {
    Random random(kSeed);
    std::uint64_t games = 0;
    // The check runs before each game, so the file overshoots the target by at most one game's
    // bytes.
    while (out.written() < targetBytes) {
        writeGame(out, random);
        ++games;
    }
    return games;
}

// The piece is 14 bytes and the same each time, since codeLine runs once from the seed; for 1 MiB:
// "8", then 74898 pieces (1048572 bytes), then three '0' to reach exactly 1048576.
void writeLongLine(Writer& out, std::uint64_t bytes) {
    Random random(kSeed);
    std::string piece = codeLine(random, false) + " ";
    out.put("8");
    while (out.written() + piece.size() <= bytes) out.put(piece);
    while (out.written() < bytes) out.put('0');
}

void writeEmptyLines(Writer& out, std::uint64_t count) {
    // COUNT pairs of CR LF, so the file is 2 * COUNT bytes.
    for (std::uint64_t i = 0; i < count; ++i) out.put(kCrLf);
}

[[noreturn]] void usage() {
    std::fputs(
        "usage: gen_source MEBIBYTES OUT\n"
        "       gen_source --long-line MEBIBYTES OUT\n"
        "       gen_source --empty-lines COUNT OUT\n",
        stderr);
    std::exit(2);
}

std::uint64_t parseCount(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Rejects an empty argument, trailing characters and zero, all with usage's exit status 2.
    if (end == text || *end != '\0' || value == 0) usage();
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view mode;
    int first = 1;
    // Four arguments mean a mode flag in argv[1], which moves the count and path one place right.
    if (argc == 4) {
        mode = argv[1];
        first = 2;
    } else if (argc != 3) {
        usage();
    }
    const std::uint64_t amount = parseCount(argv[first]);
    std::FILE* file = std::fopen(argv[first + 1], "wb");
    if (file == nullptr) {
        std::perror(argv[first + 1]);
        return 1;
    }
    {
        // The inner block destroys the Writer, flushing its last buffer, before fclose below.
        Writer out(file);
        if (mode.empty()) {
            const std::uint64_t games = writeDatabase(out, amount * kMebibyte);
            std::fprintf(stderr, "gen_source: %llu games\n", static_cast<unsigned long long>(games));
        } else if (mode == "--long-line") {
            writeLongLine(out, amount * kMebibyte);
        } else if (mode == "--empty-lines") {
            writeEmptyLines(out, amount);
        } else {
            usage();
        }
    }
    // fclose can report a failure of the final buffered write, so its result is checked too.
    if (std::fclose(file) != 0) {
        std::perror(argv[first + 1]);
        return 1;
    }
    return 0;
}
