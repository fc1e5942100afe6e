/*
 * Turns a pipe-separated Windows-style filter, a default name, an initial directory and a
 * chooser's answer into what a Qt file dialog takes and gives back. buildDialogRequest is the
 * entry point: it derives the flags for the dialog kind, maps them to a behaviour, and passes the
 * filter through convertFilter, splitConvertedFilter, filterEntries and nameFilterOf in turn.
 * dialogResult cleans the path the chooser returns. Apart from the isDirectory callback every
 * function works on its arguments alone.
 */
#include "ui/logic/file_dialog_logic.h"

#include <algorithm>

namespace quendra::ui {

namespace {

std::string_view trimSpaces(std::string_view text) {
    // Only the space character is trimmed; tabs and other whitespace stay.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// "*.*" names every file in a Windows dialog; in Qt's it would leave out the
// names without a dot.
std::string_view qtPattern(std::string_view pattern) {
    return pattern == "*.*" ? "*" : pattern;
}

// "*.inf; *.txt" becomes "*.inf *.txt": Qt separates patterns by spaces.
std::string spaceSeparatedPatterns(std::string_view patterns) {
    std::string joined;
    while (!patterns.empty()) {
        const auto semicolon = patterns.find(';');
        // With no ";" left, semicolon is npos and substr takes the rest; empty parts are skipped,
        // so "; *.inf ;;" gives "*.inf".
        const auto part = trimSpaces(patterns.substr(0, semicolon));
        if (!part.empty()) {
            if (!joined.empty()) joined += ' ';
            joined += qtPattern(part);
        }
        if (semicolon == std::string_view::npos) break;
        patterns.remove_prefix(semicolon + 1);
    }
    return joined;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string bracketed(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '(';
    result += text;
    result += ')';
    return result;
}

}  // namespace

std::uint32_t dialogFlags(DialogKind kind) {
    // Open requires an existing file; Save confirms both creating a new file and overwriting one;
    // both hide the read-only option.
    return kind == DialogKind::Open ? kFileMustExist | kHideReadOnly : kCreatePrompt | kHideReadOnly | kOverwritePrompt;
}

DialogBehaviour behaviourOf(std::uint32_t flags) {
    DialogBehaviour behaviour;
    behaviour.existingFilesOnly = (flags & kFileMustExist) != 0;
    // The flag hides the option, so the behaviour is its negation; both kinds set it, so neither
    // dialog offers read-only.
    behaviour.offersReadOnly = (flags & kHideReadOnly) == 0;
    behaviour.confirmsCreate = (flags & kCreatePrompt) != 0;
    behaviour.confirmsOverwrite = (flags & kOverwritePrompt) != 0;
    return behaviour;
}

Confirmation confirmationBeforeAccepting(const DialogBehaviour& behaviour, bool fileExists) {
    if (fileExists && behaviour.confirmsOverwrite) return Confirmation::OverwriteFile;
    if (!fileExists && behaviour.confirmsCreate) return Confirmation::CreateNewFile;
    return Confirmation::None;
}

std::string convertFilter(std::string_view Filter) {
    std::string converted(Filter);
    // Appending makes every text end with NUL, so "a|b" and "a|b|" give the same result.
    if (converted.empty() || converted.back() != '|') converted += '|';
    std::replace(converted.begin(), converted.end(), '|', '\0');
    return converted;
}

std::vector<std::string> splitConvertedFilter(std::string_view converted) {
    std::vector<std::string> texts;
    while (!converted.empty()) {
        const auto nul = converted.find('\0');
        texts.emplace_back(converted.substr(0, nul));
        // A converted filter ends with NUL, so the last find succeeds and the loop ends on the
        // emptied view; the npos branch only handles text without its final NUL. "a\0b\0" gives
        // {"a", "b"}.
        if (nul == std::string_view::npos) break;
        converted.remove_prefix(nul + 1);
    }
    return texts;
}

std::vector<FilterEntry> filterEntries(std::string_view Filter) {
    const auto texts = splitConvertedFilter(convertFilter(Filter));
    std::vector<FilterEntry> entries;
    // Stepping by pairs while i + 1 < size drops an odd last text; a pair whose patterns are only
    // spaces and semicolons is dropped too. kBrowseFilter gives two entries.
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
        if (!spaceSeparatedPatterns(texts[i + 1]).empty()) entries.push_back({texts[i], texts[i + 1]});
    }
    return entries;
}

std::string nameFilterOf(const FilterEntry& entry) {
    const std::string qtPatterns = bracketed(spaceSeparatedPatterns(entry.patterns));
    const std::string writtenTail = bracketed(entry.patterns);
    if (endsWith(entry.description, writtenTail)) {
        return entry.description.substr(0, entry.description.size() - writtenTail.size()) + qtPatterns;
    }
    // A description that does not end with its patterns, such as "Text" with "*.txt", gets them
    // appended after a space: "Text (*.txt)".
    if (entry.description.empty()) return qtPatterns;
    return entry.description + " " + qtPatterns;
}

std::vector<std::string> nameFilters(std::string_view Filter) {
    std::vector<std::string> filters;
    for (const auto& entry : filterEntries(Filter)) filters.push_back(nameFilterOf(entry));
    return filters;
}

std::string initialFileName(std::string_view DefaultFilename) {
    // With no NUL, find gives npos and substr keeps the whole name.
    return std::string(DefaultFilename.substr(0, DefaultFilename.find('\0')));
}

std::string initialDirectory(const std::string& InitDir, const std::string& homeDirectory,
                             const std::function<bool(const std::string&)>& isDirectory) {
    // isDirectory is called only for a non-empty InitDir; the browse button's "c:\" falls back to
    // the home directory unless isDirectory accepts it.
    return !InitDir.empty() && isDirectory(InitDir) ? InitDir : homeDirectory;
}

std::string dialogResult(const std::optional<std::string>& chosenPath) {
    if (!chosenPath) return {};
    std::string_view path = *chosenPath;
    // The NUL cut comes before the trim, so spaces just before a NUL are removed too.
    path = path.substr(0, path.find('\0'));
    return std::string(trimSpaces(path));
}

DialogRequest buildDialogRequest(DialogKind kind, std::string_view Filter, std::string_view Title,
                                 const std::string& InitDir, std::string_view DefaultFilename,
                                 const std::string& homeDirectory,
                                 const std::function<bool(const std::string&)>& isDirectory) {
    DialogRequest request;
    request.kind = kind;
    request.behaviour = behaviourOf(dialogFlags(kind));
    request.title = std::string(Title);
    request.initialDirectory = initialDirectory(InitDir, homeDirectory, isDirectory);
    request.initialFileName = initialFileName(DefaultFilename);
    request.nameFilters = nameFilters(Filter);
    // For the browse dialog this preselects "[vell] Database (*.inf)".
    if (!request.nameFilters.empty()) request.selectedNameFilter = request.nameFilters.front();
    return request;
}

}  // namespace quendra::ui
