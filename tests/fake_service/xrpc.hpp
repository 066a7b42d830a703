#pragma once
// Helpers for handlers that answer like the service's XRPC API.

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace fake_service {

// "/xrpc/<nsid>"
std::string xrpc_path(std::string_view nsid);

// A JSON answer with the service's content type.
void reply_json(httplib::Response& response, const boost::json::value& body, int status = 200);
// An XRPC error answer: {"error": error, "message": message}.
void reply_error(httplib::Response& response, int status, std::string_view error, std::string_view message);

// The request's JSON body as an object, or nullopt after answering 400
// InvalidRequest.
std::optional<boost::json::object> json_body(const httplib::Request& request, httplib::Response& response);

// Compresses `body` with "gzip", "deflate" (zlib format) or "zstd", as a
// server does for Content-Encoding; httplib leaves that to the handler.
std::string compress(std::string_view body, std::string_view encoding);

}  // namespace fake_service
