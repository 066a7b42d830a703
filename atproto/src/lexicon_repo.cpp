// com.atproto.repo, com.atproto.label, com.atproto.moderation and
// app.bsky.unspecced.

#include <atproto/lexicon/label.hpp>
#include <atproto/lexicon/moderation.hpp>
#include <atproto/lexicon/repo.hpp>
#include <atproto/lexicon/unspecced.hpp>

#include "lexicon_fields.hpp"

namespace atproto::lexicon {

namespace json = boost::json;

// Turns JSON tokens into typed records and typed requests back into JSON. Members of a strong ref
// that have no field of their own are kept in `extra` on reading and written out again by its
// `to_json`, which a report also uses to build its subject.
QUEV_LEXICON_DECODED(label::Label)
QUEV_LEXICON_DECODED(repo::StrongRef)
QUEV_LEXICON_DECODED(repo::CommitMeta)
QUEV_LEXICON_DECODED(repo::CreateRecordOutput)
QUEV_LEXICON_DECODED(repo::DeleteRecordOutput)
QUEV_LEXICON_DECODED(moderation::CreateReportOutput)
QUEV_LEXICON_DECODED(unspecced::AgeAssuranceState)

detail::Failure detail::read(const Token* t, repo::StrongRef& out) {
    return read_object(t, out, [&](const auto&) {
        const Token* end = next(t);
        // `key + 1` is the member's value, and `next` steps over all of it, so keys inside a
        // nested object are not taken for members of the ref.
        for (const Token* key = t + 1; key != end; key = next(key + 1)) {
            const std::string_view name = key->view();
            // A key given twice: its last value, in its first place.
            if (name != "uri" && name != "cid") out.extra[name] = capture(key + 1);
        }
    });
}

json::value repo::StrongRef::to_json() const {
    json::object out;
    out["uri"] = uri;
    out["cid"] = cid;
    // `emplace` leaves an existing key alone, so nothing in `extra` can replace `uri` or `cid`.
    for (const auto& member : extra) out.emplace(member.key(), member.value());
    return out;
}

json::value repo::CreateRecord::to_json() const {
    json::object out;
    out["repo"] = repo;
    out["collection"] = collection;
    if (rkey) out["rkey"] = *rkey;
    // Tests presence, not the value: a `validate` of false is still sent, and only an unset one is
    // left out.
    if (validate) out["validate"] = *validate;
    out["record"] = record;
    if (swap_commit) out["swapCommit"] = *swap_commit;
    return out;
}

json::value repo::DeleteRecord::to_json() const {
    json::object out;
    out["repo"] = repo;
    out["collection"] = collection;
    out["rkey"] = rkey;
    if (swap_record) out["swapRecord"] = *swap_record;
    if (swap_commit) out["swapCommit"] = *swap_commit;
    return out;
}

json::value moderation::CreateReport::to_json() const {
    // The subject is an open union, so it names its type.
    json::object ref;
    ref["$type"] = repo::StrongRef::type_id;
    // A named value keeps the object alive while the loop walks it.
    const json::value fields = subject.to_json();
    // Assigns by key, so a `$type` held in the subject's `extra` replaces the one set above.
    for (const auto& member : fields.get_object()) ref[member.key()] = member.value();
    json::object out;
    out["reasonType"] = reason_type;
    if (reason) out["reason"] = *reason;
    out["subject"] = std::move(ref);
    return out;
}

}  // namespace atproto::lexicon
