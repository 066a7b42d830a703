#pragma once
// The program draws its text in the faces built into it. The windowing
// system's font database also holds the fonts installed on the machine, and
// an installed face with the family name of an embedded one ("Tahoma", say)
// could be picked in its place. These keep the embedded faces first.

#include <string>
#include <vector>

namespace quev_core::desktop {

// The family names of the embedded faces.
std::vector<std::string> embedded_families();

// Hides installed faces whose family is one of the embedded families from
// the font configuration (installed faces of other families, which give the
// glyphs the embedded faces lack, stay). Call once, before the first window
// or font is made; without fontconfig it does nothing.
void prefer_embedded_faces();

// One trace line per installed face: family names, id, weight, PostScript name.
void trace_installed_faces();

}  // namespace quev_core::desktop
