/*
 * Folds the pattern once and builds its fallback table in the constructor, so that findIn can fold
 * each text byte as it reads it and never step back in the text.
 */
#include "keystore/caseless_find.h"

namespace quendra::keystore {

CaselessFinder::CaselessFinder(std::string_view pattern) : folded_(pattern), fallback_(pattern.size(), 0) {
    for (char& c : folded_) c = foldCase(c);
    std::size_t border = 0;
    // Example: folded "abab" gives fallback 0, 0, 1, 2, because "a" and then "ab" are the longest
    // proper borders of "aba" and "abab".
    for (std::size_t i = 1; i < folded_.size(); ++i) {
        while (border > 0 && folded_[i] != folded_[border]) border = fallback_[border - 1];
        if (folded_[i] == folded_[border]) ++border;
        fallback_[i] = border;
    }
}

std::size_t CaselessFinder::findIn(std::string_view text, std::size_t from) const {
    // An empty pattern matches at `from` itself, as long as `from` is no further than the text's
    // end.
    if (folded_.empty()) return from <= text.size() ? from : std::string_view::npos;
    std::size_t matched = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = foldCase(text[i]);
        while (matched > 0 && c != folded_[matched]) matched = fallback_[matched - 1];
        if (c == folded_[matched]) ++matched;
        // `matched` equals the pattern length here, so i + 1 - matched is where the match began.
        if (matched == folded_.size()) return i + 1 - matched;
    }
    return std::string_view::npos;
}

}  // namespace quendra::keystore
