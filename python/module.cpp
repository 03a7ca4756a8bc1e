// The extension module's entry point; everything it holds is bound in
// src/python, which the folder rules check like every other folder.
#include "python/bindings.h"

PYBIND11_MODULE(_veldra, m) { veldra::python::bind(m); }
