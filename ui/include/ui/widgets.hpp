#pragma once
// Every built-in static widget.

#include <ui/widgets/canvas.hpp>
#include <ui/widgets/container.hpp>
#include <ui/widgets/flex.hpp>
#include <ui/widgets/lazy_column.hpp>
#include <ui/widgets/mouse_area.hpp>
#include <ui/widgets/rich_text.hpp>
#include <ui/widgets/rule.hpp>
#include <ui/widgets/space.hpp>
#include <ui/widgets/text.hpp>
