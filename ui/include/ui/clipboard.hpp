#pragma once
// The system clipboard as widgets see it.

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

class Clipboard {
public:
    enum class Kind : std::uint8_t { Standard, Primary };
    virtual ~Clipboard() = default;
    virtual std::optional<std::string> read(Kind kind) = 0;
    virtual void write(Kind kind, std::string contents) = 0;
};

// A clipboard held in memory (tests, headless windows).
class MemoryClipboard final : public Clipboard {
public:
    std::optional<std::string> read(Kind kind) override { return kind == Kind::Standard ? standard_ : primary_; }
    void write(Kind kind, std::string contents) override {
        (kind == Kind::Standard ? standard_ : primary_) = std::move(contents);
    }

private:
    std::optional<std::string> standard_;
    std::optional<std::string> primary_;
};

}  // namespace ui
