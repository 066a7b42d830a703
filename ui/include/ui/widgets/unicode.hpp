#pragma once
// Boundaries in UTF-8 text, Unicode-correct (grapheme clusters and words as
// the Unicode text segmentation rules define them). Offsets are in bytes and
// land on boundaries.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace ui::unicode {

// The boundary before / after the grapheme cluster at `offset`.
std::size_t previous_grapheme(std::string_view text, std::size_t offset);
std::size_t next_grapheme(std::string_view text, std::size_t offset);
std::size_t grapheme_count(std::string_view text);
// The byte offset of the `n`th grapheme boundary (the end past the last).
std::size_t grapheme_offset(std::string_view text, std::size_t n);
// The start of the word at or before `offset`, and the end of the word at
// or after it; separators between words are skipped.
std::size_t previous_word_start(std::string_view text, std::size_t offset);
std::size_t next_word_end(std::string_view text, std::size_t offset);
// The word (or the run of separators) around `offset`.
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t offset);
// The text without control characters (newlines and tabs included).
std::string strip_controls(std::string_view text);

}  // namespace ui::unicode
