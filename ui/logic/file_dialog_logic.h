#pragma once

// The platform-free part of the open-file and save-file dialogs: how the
// filter text, the default file name and the dialog's answer are treated.
// Nothing here touches a window, so it can be tested and fuzzed headless.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::ui {

enum class DialogKind { Open, Save };

// The dialog flags, and what each one asks of the chooser.
inline constexpr std::uint32_t kOverwritePrompt = 0x2;
inline constexpr std::uint32_t kHideReadOnly = 0x4;
inline constexpr std::uint32_t kFileMustExist = 0x1000;
inline constexpr std::uint32_t kCreatePrompt = 0x2000;

std::uint32_t dialogFlags(DialogKind kind);

struct DialogBehaviour {
    bool existingFilesOnly = false;
    bool offersReadOnly = true;
    bool confirmsCreate = false;
    bool confirmsOverwrite = false;
};

DialogBehaviour behaviourOf(std::uint32_t flags);

// What a save chooser must ask before it accepts a name.
enum class Confirmation { None, CreateNewFile, OverwriteFile };

Confirmation confirmationBeforeAccepting(const DialogBehaviour& behaviour, bool fileExists);

// "a|b" becomes "a\0b\0": a "|" is appended when the text does not end with
// one, then every "|" turns into NUL. An empty filter becomes a single NUL.
std::string convertFilter(std::string_view Filter);

// The texts of a converted filter, in order: descriptions and patterns
// alternating. Each text in a converted filter ends with a NUL.
std::vector<std::string> splitConvertedFilter(std::string_view converted);

struct FilterEntry {
    std::string description;
    std::string patterns;  // ";"-separated, as written in the filter text
};

// Description-and-pattern pairs; a trailing description without a pattern
// names no files and is left out.
std::vector<FilterEntry> filterEntries(std::string_view Filter);

// One entry as a Qt name filter: "Description (patterns)", with the patterns
// separated by spaces. A description that already ends with its patterns in
// brackets ("[vell] Database (*.inf)") gets them replaced in place. "*.*"
// becomes "*": it means every file, with or without a dot in its name, as in
// the Windows dialogs ("All files (*.*)" becomes "All files (*)").
std::string nameFilterOf(const FilterEntry& entry);
std::vector<std::string> nameFilters(std::string_view Filter);

// The file-name buffer of length characters: DefaultFilename (cut to
// length - 1) and NULs after it, so the field shows the name alone and the
// dialog may write a path of up to length - 1 characters.
template <typename Char>
std::basic_string<Char> fileNameBuffer(std::basic_string_view<Char> DefaultFilename, std::size_t length) {
    std::basic_string<Char> buffer(length, Char{});
    const auto kept = std::min(DefaultFilename.size(), length == 0 ? 0 : length - 1);
    buffer.replace(0, kept, DefaultFilename.substr(0, kept));
    return buffer;
}

// The name that stands in the file-name field when the dialog opens:
// DefaultFilename up to its first NUL, spaces and all.
std::string initialFileName(std::string_view DefaultFilename);

// InitDir when it names an existing directory, otherwise the home directory.
std::string initialDirectory(const std::string& InitDir, const std::string& homeDirectory,
                             const std::function<bool(const std::string&)>& isDirectory);

// The result of a dialog: empty text on cancel (no answer) or failure; else
// the chosen path up to its first NUL, with leading and trailing spaces
// removed, however long it is.
std::string dialogResult(const std::optional<std::string>& chosenPath);

// Everything a chooser needs to show one dialog.
struct DialogRequest {
    DialogKind kind = DialogKind::Open;
    DialogBehaviour behaviour;
    std::string title;
    std::string initialDirectory;
    std::string initialFileName;
    std::vector<std::string> nameFilters;
    std::string selectedNameFilter;  // the first one; empty when there is none
};

DialogRequest buildDialogRequest(DialogKind kind, std::string_view Filter, std::string_view Title,
                                 const std::string& InitDir, std::string_view DefaultFilename,
                                 const std::string& homeDirectory,
                                 const std::function<bool(const std::string&)>& isDirectory);

}  // namespace quendra::ui
