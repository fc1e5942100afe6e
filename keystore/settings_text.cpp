#include "keystore/settings_text.h"

#include <cstddef>
#include <optional>

#include "keystore/caseless_find.h"

namespace quendra::keystore {
namespace {

constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr auto npos = std::string_view::npos;

struct SectionSpan {
    std::size_t header;                    // position of the header's "["
    std::optional<std::size_t> emptyLine;  // the first CR LF CR LF after the header
};

std::string concat(std::string_view a, std::string_view b, std::string_view c) {
    std::string joined;
    joined.reserve(a.size() + b.size() + c.size());
    joined.append(a).append(b).append(c);
    return joined;
}

// The header is "[" name "]" followed by CR, anywhere in the text: it need
// not start a line, and the byte after the CR is not looked at.
std::optional<SectionSpan> locateSection(std::string_view text, std::string_view section) {
    const std::size_t header = CaselessFinder(concat("[", section, "]\r")).findIn(text);
    if (header == npos) return std::nullopt;
    const std::size_t emptyLine = text.find(kEmptyLine, header + 1);
    if (emptyLine == npos) return SectionSpan{header, std::nullopt};
    return SectionSpan{header, emptyLine};
}

// Position of the CR LF that precedes the key's line within the section
// text, or npos. The header's own line end serves for the first key line.
std::size_t locateKey(std::string_view sectionText, std::string_view keyName) {
    return CaselessFinder(concat(kLineEnd, keyName, "=")).findIn(sectionText);
}

void appendKeyLine(std::string& out, std::string_view keyName, std::string_view value) {
    out.append(keyName).append("=").append(value);
}

// Appends the section text (lines joined by CR LF, the last one without a
// line end) with the key replaced, added or removed.
void appendEditedSection(std::string& out, std::string_view sectionText, std::string_view keyName,
                         std::string_view value) {
    const std::size_t keyBreak = locateKey(sectionText, keyName);
    if (keyBreak == npos) {
        out.append(sectionText);
        if (!value.empty()) {
            out.append(kLineEnd);
            appendKeyLine(out, keyName, value);
        }
        return;
    }
    const std::size_t lineStart = keyBreak + kLineEnd.size();
    std::size_t lineEnd = sectionText.find(kLineEnd, lineStart);
    if (lineEnd == npos) lineEnd = sectionText.size();
    if (value.empty()) {
        out.append(sectionText.substr(0, keyBreak));
    } else {
        out.append(sectionText.substr(0, lineStart));
        appendKeyLine(out, keyName, value);
    }
    out.append(sectionText.substr(lineEnd));
}

// Just past the unbroken run of CR LF pairs that starts at `emptyLine`.
std::size_t resumeAfterEmptyLines(std::string_view text, std::size_t emptyLine) {
    std::size_t resume = emptyLine + kLineEnd.size();
    while (text.substr(resume, kLineEnd.size()) == kLineEnd) resume += kLineEnd.size();
    return resume;
}

std::string withSectionAppended(std::string_view text, std::string_view section, std::string_view keyName,
                                std::string_view value) {
    std::string appended;
    if (value.empty()) return appended.assign(text);
    appended.reserve(text.size() + section.size() + keyName.size() + value.size() + 12);
    appended.append(text).append(kLineEnd).append("[").append(section).append("]");
    appended.append(kLineEnd);
    appendKeyLine(appended, keyName, value);
    appended.append(kEmptyLine);
    return appended;
}

// A section with no empty line after it runs to the end of the text (whose
// final CR LF is then its last line end); the edit gives it its empty line.
std::string withSectionEdited(std::string_view text, const SectionSpan& span, std::string_view keyName,
                              std::string_view value) {
    const std::size_t sectionEnd = span.emptyLine.value_or(text.size() - kLineEnd.size());
    const std::size_t resume = resumeAfterEmptyLines(text, sectionEnd);
    std::string edited;
    edited.reserve(text.size() + keyName.size() + value.size() + 2 * kEmptyLine.size());
    edited.append(text.substr(0, span.header));
    appendEditedSection(edited, text.substr(span.header, sectionEnd - span.header), keyName, value);
    edited.append(kEmptyLine);
    edited.append(text.substr(resume));
    return edited;
}

void dropLeadingEmptyLines(std::string& text) {
    std::size_t leading = 0;
    while (std::string_view(text).substr(leading, kLineEnd.size()) == kLineEnd) {
        leading += kLineEnd.size();
    }
    text.erase(0, leading);
}

}  // namespace

void endWithLineEnd(std::string& text) {
    if (!std::string_view(text).ends_with(kLineEnd)) text.append(kLineEnd);
}

std::string_view findValue(std::string_view text, std::string_view section, std::string_view keyName) {
    const auto span = locateSection(text, section);
    if (!span || !span->emptyLine) return {};
    const std::string_view sectionText = text.substr(span->header, *span->emptyLine - span->header);
    const std::size_t keyBreak = locateKey(sectionText, keyName);
    if (keyBreak == npos) return {};
    // The match ends with "=" inside the section, and the section is followed
    // by CR LF, so the value's line end is found no later than the empty line.
    const std::size_t valueStart = span->header + keyBreak + kLineEnd.size() + keyName.size() + 1;
    const std::size_t valueEnd = text.find(kLineEnd, valueStart);
    return text.substr(valueStart, valueEnd - valueStart);
}

std::string withKeyStored(std::string_view text, std::string_view section, std::string_view keyName,
                          std::string_view value) {
    if (!text.ends_with(kLineEnd)) {
        std::string ended(text);
        endWithLineEnd(ended);
        return withKeyStored(std::string_view(ended), section, keyName, value);
    }
    const auto span = locateSection(text, section);
    std::string stored =
        span ? withSectionEdited(text, *span, keyName, value) : withSectionAppended(text, section, keyName, value);
    dropLeadingEmptyLines(stored);
    return stored;
}

}  // namespace quendra::keystore
