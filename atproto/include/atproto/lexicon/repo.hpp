#pragma once
// com.atproto.repo: strong references and the record calls.

#include <atproto/error.hpp>
#include <atproto/lexicon/call.hpp>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace atproto::lexicon::repo {

// com.atproto.repo.strongRef: a record at one version.
struct StrongRef {
    static constexpr std::string_view type_id = "com.atproto.repo.strongRef";

    std::string uri;
    std::string cid;
    boost::json::object extra = {};  // any further fields it came with, written back unchanged

    static Result<StrongRef> from_json(const boost::json::value& v);
    // {uri, cid, ...extra}; no `$type` (add it where a union asks for one).
    boost::json::value to_json() const;
    bool operator==(const StrongRef&) const = default;
};

// com.atproto.repo.defs#commitMeta
struct CommitMeta {
    std::string cid;
    std::string rev;

    static Result<CommitMeta> from_json(const boost::json::value& v);
    bool operator==(const CommitMeta&) const = default;
};

struct CreateRecordOutput {
    std::string uri;
    std::string cid;
    std::optional<CommitMeta> commit;
    std::optional<std::string> validation_status;

    static Result<CreateRecordOutput> from_json(const boost::json::value& v);
    bool operator==(const CreateRecordOutput&) const = default;
};

struct CreateRecord {
    static constexpr std::string_view nsid = "com.atproto.repo.createRecord";
    using Output = CreateRecordOutput;

    std::string repo;        // DID or handle of the repository
    std::string collection;  // NSID of the record type
    std::optional<std::string> rkey = {};
    std::optional<bool> validate = {};
    boost::json::value record = {};  // the record, `$type` included (see the records' to_json)
    std::optional<std::string> swap_commit = {};

    boost::json::value to_json() const;
};

struct DeleteRecordOutput {
    std::optional<CommitMeta> commit;

    static Result<DeleteRecordOutput> from_json(const boost::json::value& v);
    bool operator==(const DeleteRecordOutput&) const = default;
};

struct DeleteRecord {
    static constexpr std::string_view nsid = "com.atproto.repo.deleteRecord";
    using Output = DeleteRecordOutput;

    std::string repo;
    std::string collection;
    std::string rkey;
    std::optional<std::string> swap_record = {};
    std::optional<std::string> swap_commit = {};

    boost::json::value to_json() const;
};

}  // namespace atproto::lexicon::repo
