#pragma once
// Rough speed figures of the page against the native build: the same work
// as bench/display_bench.cpp (a screen refresh) and bench/imageops_bench.cpp
// (rotating the largest range), timed with the clock of whatever runs it.
// The page runs it for ?bench (also in a page built without Asyncify, which
// can do nothing else); natively it builds as a small program for the
// comparison (see web/README.md).

#include <string>

namespace veldra::web {

// One line per figure: "refresh-vga-1024 0.123 ms", ...
std::string run_page_bench();

}  // namespace veldra::web
