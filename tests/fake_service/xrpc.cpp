/*
 * Builds the answers of XRPC handlers on httplib responses. Errors pass through the same JSON
 * writer as successes, and a bad request body is answered on the spot, so a handler that gets
 * nullopt only has to return. Compression works on a whole body in memory and throws
 * std::runtime_error when the codec reports failure.
 */
#include "fake_service/xrpc.hpp"

#include <httplib.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace fake_service {

std::string xrpc_path(std::string_view nsid) { return "/xrpc/" + std::string(nsid); }

void reply_json(httplib::Response& response, const boost::json::value& body, int status) {
    response.status = status;
    response.set_content(boost::json::serialize(body), "application/json; charset=utf-8");
}

void reply_error(httplib::Response& response, int status, std::string_view error, std::string_view message) {
    reply_json(response, boost::json::object{{"error", error}, {"message", message}}, status);
}

std::optional<boost::json::object> json_body(const httplib::Request& request, httplib::Response& response) {
    boost::json::error_code ec;
    auto value = boost::json::parse(request.body, ec);
    // Valid JSON of another kind, such as `[1]`, gets the same 400 as text that does not parse.
    if (ec || !value.is_object()) {
        reply_error(response, 400, "InvalidRequest", "Request body must be a JSON object");
        return std::nullopt;
    }
    return std::move(value.get_object());
}

std::string compress(std::string_view body, std::string_view encoding) {
    if (encoding == "zstd") {
        // Sized for the worst case so that one call is enough, then cut to the bytes written.
        std::string out(ZSTD_compressBound(body.size()), '\0');
        const size_t n = ZSTD_compress(out.data(), out.size(), body.data(), body.size(), 3);
        if (ZSTD_isError(n)) throw std::runtime_error("zstd compression failed");
        out.resize(n);
        return out;
    }
    // gzip wraps deflate with window bits 15 + 16; "deflate" is the zlib format.
    const int window_bits = encoding == "gzip" ? 15 + 16 : 15;
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // The bound depends on the wrapper chosen in deflateInit2, so it is asked for afterwards; it
    // lets a single Z_FINISH call complete.
    std::string out(deflateBound(&z, static_cast<uLong>(body.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // Comes before the check so the state is freed when that throws; total_out stays readable in
    // z.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(z.total_out);
    return out;
}

}  // namespace fake_service
