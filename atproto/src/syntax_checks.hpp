#pragma once
// Validators shared by the syntax sources: nullptr for valid text, otherwise
// the reason it is not valid.

#include <atproto/syntax.hpp>

#include <string>
#include <string_view>

namespace atproto {
namespace detail {

struct SyntaxAccess {
    template <typename T>
    static T make(std::string text) {
        return T(std::move(text));
    }
};

}  // namespace detail

namespace syntax {

const char* check_did(std::string_view text);
const char* check_handle(std::string_view text);
const char* check_nsid(std::string_view text);
const char* check_record_key(std::string_view text);
const char* check_at_identifier(std::string_view text);

}  // namespace syntax
}  // namespace atproto
