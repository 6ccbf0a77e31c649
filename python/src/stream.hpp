// Streams of cases from Python: run, the select-students program's whole
// job in this process, and read_cases, its reader alone, over bytes-like
// data, paths, lists of paths and binary file objects.
#pragma once

#include <pybind11/pybind11.h>

namespace select_students::python {

namespace py = pybind11;

// run(source, output, *, jobs, chosen, first_case), its arguments as given
// (null where left out): the output's bytes, or None where output is a file
// object. Raises as the docstring of run in module.cpp says.
py::object Run(py::handle source, py::handle output, py::handle jobs, py::handle chosen,
               py::handle first_case);

// read_cases(source, *, first_case): an iterator over the cases of source,
// each a select_students.Case.
py::object Read_Cases(py::handle source, py::handle first_case);

// The type of the iterator that Read_Cases gives, added to the module.
void Add_Stream_Types(py::module_& module);

}  // namespace select_students::python
