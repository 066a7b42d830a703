#include "args.hpp"

#include <logging/log.hpp>
#include <logging/sinks.hpp>
#include <quev_core/embedded.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    const auto parsed = quev::parse_args(argc, argv);
    if (const auto* exit = std::get_if<quev::Exit>(&parsed)) {
        return exit->status;
    }
    const auto args = std::get<quev::Args>(parsed);

    logging::install(std::make_shared<logging::StreamSink>(stderr), logging::default_filter());

    std::vector<std::span<const std::byte>> fonts;
    for (const auto& file : quev_core::embedded::fonts().glob("**/*.ttf")) {
        logging::trace("quev", "\"{}\"", file.path);
        fonts.push_back(file.bytes);
    }
    logging::trace("quev", "config id {} scale {} fonts {}", args.debug_config_id, args.scale, fonts.size());
    return 0;
}
