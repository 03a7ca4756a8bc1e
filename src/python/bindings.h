#pragma once
// The extension module veldra._veldra: the converter's readers, writers and
// command line for Python. The Python package (python/veldra) wraps these in
// the API people use (exceptions, open, convert, the Pillow plugin).

#include <pybind11/pybind11.h>

namespace veldra::python {

// Adds the module's functions and classes to m.
void bind(pybind11::module_& m);

}  // namespace veldra::python
