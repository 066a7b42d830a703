#include "args.hpp"

#include <logging/log.hpp>
#include <logging/sinks.hpp>
#include <quev_core/app.hpp>
#include <quev_core/desktop/fonts.hpp>
#include <quev_core/embedded.hpp>

#include <ui/backend/qt/run.hpp>
#include <ui/text.hpp>

#include <fmt/format.h>

#include <cstdio>

int main(int argc, char** argv) {
    const auto parsed = quev::parse_args(argc, argv);
    if (const auto* exit = std::get_if<quev::Exit>(&parsed)) {
        return exit->status;
    }
    const auto args = std::get<quev::Args>(parsed);

    logging::install(std::make_shared<logging::StreamSink>(stderr), logging::default_filter());

    ui::Settings settings;
    for (const auto& file : quev_core::embedded::fonts().glob("**/*.ttf")) {
        logging::trace("quev", "{:?}", file.path);
        settings.fonts.push_back(file.bytes);  // borrowed: the bytes live in the executable
    }
    // Installed faces that share a family name with an embedded one would be
    // chosen over it on some machines; the embedded faces must win everywhere.
    quev_core::desktop::prefer_embedded_faces();
    if (logging::enabled(logging::Level::Trace, "quev")) quev_core::desktop::trace_installed_faces();
    settings.default_font = ui::Font::with_name("WineTahoma");
    settings.default_text_size = 16;
    settings.antialiasing = false;

    const std::uint8_t config_id = args.debug_config_id;
    auto program = quev_core::daemon([config_id] { return quev_core::App::new_with_config_id(config_id); }, args.scale)
                       .settings(std::move(settings));
    if (auto ran = ui::qt::run(std::move(program)); !ran) {
        fmt::print(stderr, "Error: {:?}\n", ran.error());
        return 1;
    }
    return 0;
}
