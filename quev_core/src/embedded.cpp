/*
 * Matches slash-separated paths against wildcard patterns and serves embedded files from sorted
 * trees. Tree sorts its files by path once, so find can use a binary search, while glob tests each
 * file in turn. The font and asset trees are built on first use and kept until the program ends.
 */
#include <quev_core/embedded.hpp>

#include <logging/log.hpp>

#include <algorithm>

namespace quev_core::embedded {
namespace {

// On a mismatch the last '*' takes one more character and matching resumes after it. With "*.png"
// and "a.p.png" the first ".p" fails at the second dot, so the star grows to "a.p" and the rest
// fits.
bool match_segment(std::string_view pattern, std::string_view text) {
    // Iterative wildcard match with backtracking to the last '*'.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// The parts are views into s, whose text must outlive them. An empty string gives one empty part,
// and "a/" gives "a" and an empty part.
std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto slash = s.find('/');
        parts.push_back(s.substr(0, slash));
        if (slash == std::string_view::npos) {
            return parts;
        }
        s.remove_prefix(slash + 1);
    }
}

bool match_parts(std::span<const std::string_view> pattern, std::span<const std::string_view> path) {
    if (pattern.empty()) {
        return path.empty();
    }
    if (pattern.front() == "**") {
        for (std::size_t skip = 0; skip <= path.size(); ++skip) {
            if (match_parts(pattern.subspan(1), path.subspan(skip))) {
                return true;
            }
        }
        return false;
    }
    return !path.empty() && match_segment(pattern.front(), path.front()) &&
           match_parts(pattern.subspan(1), path.subspan(1));
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view path) {
    const auto p = split(pattern);
    const auto s = split(path);
    return match_parts(p, s);
}

Tree::Tree(std::vector<File> files) : files_(std::move(files)) { std::ranges::sort(files_, {}, &File::path); }

const File* Tree::find(std::string_view path) const {
    const auto it = std::ranges::lower_bound(files_, path, {}, &File::path);
    return it != files_.end() && it->path == path ? &*it : nullptr;
}

// Copies the matching files out, in path order because files_ is sorted.
std::vector<File> Tree::glob(std::string_view pattern) const {
    std::vector<File> out;
    for (const auto& file : files_) {
        if (glob_match(pattern, file.path)) {
            out.push_back(file);
        }
    }
    return out;
}

const Tree& fonts() {
    static const Tree tree(fonts_files());
    return tree;
}

const Tree& assets() {
    static const Tree tree(assets_files());
    return tree;
}

std::span<const std::byte> icon_png() {
    const auto* icon = assets().find("icon.png");
    if (icon == nullptr) {
        // The dereference below relies on this call not returning.
        logging::fatal("icon missing from the embedded assets");
    }
    return icon->bytes;
}

}  // namespace quev_core::embedded
