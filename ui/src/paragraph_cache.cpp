#include "text_impl.hpp"

#include <algorithm>

namespace ui::text {

Key::Key(const Text& t)
    : width_(t.bounds.width),
      size_(size_of(t)),
      line_height_(t.line_height),
      font_(font_of(t)),
      horizontal_(t.horizontal),
      wrapping_(t.wrapping) {
    if (t.spans.empty()) {
        content_.assign(t.content);
    } else {
        spans_.assign(t.spans.begin(), t.spans.end());
    }
}

bool Key::matches(const Text& t) const {
    return width_ == t.bounds.width && size_ == size_of(t) && line_height_ == t.line_height &&
           horizontal_ == t.horizontal && wrapping_ == t.wrapping && font_ == font_of(t) &&
           (t.spans.empty() ? spans_.empty() && content_ == t.content
                            : std::equal(spans_.begin(), spans_.end(), t.spans.begin(), t.spans.end()));
}

struct Cache::Entry {
    Key key;
    std::uint64_t used = 0;  // the generation it was last asked for in
    std::uint64_t tick = 0;  // when it was last asked for: the count of asks then
    std::shared_ptr<const Paragraph> paragraph;
};

namespace {

// Of the paragraphs no widget holds, the cache keeps the ones asked for last,
// also within a frame, and this many of them: a frame that lays out many
// rows only to measure them (a long log filled at once, or laid out at a new
// width) lets go of them as it goes instead of holding every one to its end,
// while a frame that measures a row it then shows still finds it.
constexpr std::size_t spare_paragraphs = 256;

// FNV-1a over the inputs that change shaping.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void str(std::string_view s) {
        bytes(s.data(), s.size());
        const std::size_t n = s.size();
        bytes(&n, sizeof n);
    }
    template <class T>
    void pod(const T& v) {
        bytes(&v, sizeof v);
    }
    void font(const Font& f) {
        pod(f.family.kind);
        str(f.family.name);
        pod(f.weight);
        pod(f.stretch);
        pod(f.style);
    }
};

std::uint64_t hash_of(const Text& t) {
    Hasher h;
    h.pod(t.bounds.width);
    h.pod(size_of(t));
    h.pod(t.line_height.kind);
    h.pod(t.line_height.value);
    h.font(font_of(t));
    h.pod(t.horizontal);
    h.pod(t.wrapping);
    if (t.spans.empty()) {
        h.str(t.content);
    } else {
        for (const Span& s : t.spans) {
            h.str(s.text);
            h.pod(s.font.has_value());
            if (s.font) h.font(*s.font);
            h.pod(s.size.value_or(-1));
            h.pod(s.color.value_or(Color::transparent()));
            h.pod(s.underline);
            h.pod(s.strikethrough);
        }
        h.pod(t.spans.size());
    }
    return h.h;
}
}  // namespace

Cache::Cache() = default;
Cache::~Cache() = default;

std::shared_ptr<const Paragraph> Cache::get(const Text& t) {
    const std::uint64_t key = hash_of(t);
    auto& slot = entries_[key];
    const std::uint64_t tick = stats_.hits + stats_.misses + 1;
    if (slot && slot->key.matches(t)) {
        ++stats_.hits;
        slot->used = generation_;
        slot->tick = tick;
        return slot->paragraph;
    }
    ++stats_.misses;
    auto entry = std::make_unique<Entry>();
    entry->key = Key(t);
    entry->used = generation_;
    entry->tick = tick;
    entry->paragraph = Paragraph::layout(t);
    slot = std::move(entry);
    // Held by the caller from here on, so the shedding keeps it.
    std::shared_ptr<const Paragraph> paragraph = slot->paragraph;
    if (stats_.misses % spare_paragraphs == 0 && entries_.size() > spare_paragraphs) {
        // Every so many new paragraphs: all but the newest spare ones no
        // widget holds go.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spare;  // tick, key
        for (const auto& [k, e] : entries_) {
            if (e->paragraph.use_count() == 1) spare.emplace_back(e->tick, k);
        }
        if (spare.size() > spare_paragraphs) {
            const auto cut = spare.end() - static_cast<std::ptrdiff_t>(spare_paragraphs);
            std::ranges::nth_element(spare, cut);
            for (auto it = spare.begin(); it != cut; ++it) entries_.erase(it->second);
        }
    }
    return paragraph;
}

void Cache::trim() {
    // An entry a widget still keeps stays: widgets reuse their paragraph
    // without asking, and a row that moves to another widget asks for it.
    std::erase_if(entries_, [&](const auto& kv) {
        return kv.second->used != generation_ && kv.second->paragraph.use_count() == 1;
    });
    ++generation_;
}

Cache::Stats Cache::stats() const {
    Stats s = stats_;
    s.entries = entries_.size();
    return s;
}

}  // namespace ui::text
