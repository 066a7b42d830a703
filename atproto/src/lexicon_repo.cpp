// com.atproto.repo, com.atproto.label, com.atproto.moderation and
// app.bsky.unspecced.

#include <atproto/lexicon/label.hpp>
#include <atproto/lexicon/moderation.hpp>
#include <atproto/lexicon/repo.hpp>
#include <atproto/lexicon/unspecced.hpp>

#include "lexicon_fields.hpp"

namespace atproto::lexicon {

using detail::Fields;
namespace json = boost::json;

std::optional<Error> label::fill(const json::value& v, label::Label& out) { return detail::fill_fields(v, out); }

Result<label::Label> label::Label::from_json(const json::value& v) { return detail::from_fill<Label>(v); }

std::optional<Error> repo::fill(const json::value& v, repo::StrongRef& out) {
    Fields fields(v);
    fields.required("uri", out.uri).required("cid", out.cid);
    if (fields.ok()) {
        for (const auto& member : fields.object()) {
            if (member.key() != "uri" && member.key() != "cid")
                out.extra.emplace(member.key(), detail::owned_copy(member.value()));
        }
    }
    return fields.done();
}

Result<repo::StrongRef> repo::StrongRef::from_json(const json::value& v) { return detail::from_fill<StrongRef>(v); }

json::value repo::StrongRef::to_json() const {
    json::object out;
    out["uri"] = uri;
    out["cid"] = cid;
    for (const auto& member : extra) out.emplace(member.key(), member.value());
    return out;
}

std::optional<Error> repo::fill(const json::value& v, repo::CommitMeta& out) {
    return Fields(v).required("cid", out.cid).required("rev", out.rev).done();
}

Result<repo::CommitMeta> repo::CommitMeta::from_json(const json::value& v) { return detail::from_fill<CommitMeta>(v); }

std::optional<Error> repo::fill(const json::value& v, repo::CreateRecordOutput& out) {
    return Fields(v)
        .required("uri", out.uri)
        .required("cid", out.cid)
        .optional("commit", out.commit)
        .optional("validationStatus", out.validation_status)
        .done();
}

Result<repo::CreateRecordOutput> repo::CreateRecordOutput::from_json(const json::value& v) {
    return detail::from_fill<CreateRecordOutput>(v);
}

json::value repo::CreateRecord::to_json() const {
    json::object out;
    out["repo"] = repo;
    out["collection"] = collection;
    if (rkey) out["rkey"] = *rkey;
    if (validate) out["validate"] = *validate;
    out["record"] = record;
    if (swap_commit) out["swapCommit"] = *swap_commit;
    return out;
}

std::optional<Error> repo::fill(const json::value& v, repo::DeleteRecordOutput& out) {
    return Fields(v).optional("commit", out.commit).done();
}

Result<repo::DeleteRecordOutput> repo::DeleteRecordOutput::from_json(const json::value& v) {
    return detail::from_fill<DeleteRecordOutput>(v);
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

std::optional<Error> moderation::fill(const json::value& v, moderation::CreateReportOutput& out) {
    return Fields(v)
        .required("id", out.id)
        .required("reasonType", out.reason_type)
        .optional("reason", out.reason)
        .required("subject", out.subject)
        .required("reportedBy", out.reported_by)
        .required("createdAt", out.created_at)
        .done();
}

Result<moderation::CreateReportOutput> moderation::CreateReportOutput::from_json(const json::value& v) {
    return detail::from_fill<CreateReportOutput>(v);
}

json::value moderation::CreateReport::to_json() const {
    // The subject is an open union, so it names its type.
    json::object ref;
    ref["$type"] = repo::StrongRef::type_id;
    const json::value fields = subject.to_json();
    for (const auto& member : fields.get_object()) ref[member.key()] = member.value();
    json::object out;
    out["reasonType"] = reason_type;
    if (reason) out["reason"] = *reason;
    out["subject"] = std::move(ref);
    return out;
}

std::optional<Error> unspecced::fill(const json::value& v, unspecced::AgeAssuranceState& out) {
    return Fields(v).required("status", out.status).optional("lastInitiatedAt", out.last_initiated_at).done();
}

Result<unspecced::AgeAssuranceState> unspecced::AgeAssuranceState::from_json(const json::value& v) {
    return detail::from_fill<AgeAssuranceState>(v);
}

}  // namespace atproto::lexicon
