#pragma once

// The platform-free part of the open-file and save-file dialogs: how the
// filter text, the default file name and the dialog's answer are treated.
// Nothing here touches a window, so it can be tested and fuzzed headless.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::ui {

// A chosen path may have at most this many characters; the file-name buffer
// has exactly this many.
inline constexpr std::size_t kMaxPathLength = 254;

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
// brackets ("[vell] Database (*.inf)") is kept as it is.
std::string nameFilterOf(const FilterEntry& entry);
std::vector<std::string> nameFilters(std::string_view Filter);

// The file-name buffer: kMaxPathLength spaces with DefaultFilename written
// over its beginning (cut to kMaxPathLength characters).
std::string fileNameBuffer(std::string_view DefaultFilename);

// The name that stands in the file-name field when the dialog opens: the
// buffer without its padding.
std::string initialFileName(std::string_view DefaultFilename);

// InitDir when it names an existing directory, otherwise the home directory.
std::string initialDirectory(const std::string& InitDir, const std::string& homeDirectory,
                             const std::function<bool(const std::string&)>& isDirectory);

// The result of a dialog: empty text on cancel (no answer) or failure; else
// the chosen path up to its first NUL, with leading and trailing spaces
// removed. A path that does not fit in kMaxPathLength characters is a failure.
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
