"""Builds the Python module with CMake, for the interpreter that runs this,
into the wheel that pip installs: the same module as a CMake build with
-DSELECT_STUDENTS_PYTHON=ON, with its stub and py.typed."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD_BASE = "build-python"
os.makedirs(BUILD_BASE, exist_ok=True)


def project_version() -> str:
    found = re.search(r"project\(select-students VERSION (\S+)",
                      (ROOT / "CMakeLists.txt").read_text(encoding="utf-8"))
    assert found, "CMakeLists.txt names no version"
    return found.group(1)


class CMake_Build(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DSELECT_STUDENTS_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        try:
            # pybind11 from PyPI, where pip installed the build requirements.
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake finds the system's (Debian's pybind11-dev).
        compile = ["cmake", "--build", str(build), "--target", "select_students_python"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            compile += ["--parallel", str(len(os.sched_getaffinity(0)))]
        subprocess.run(configure, check=True)
        subprocess.run(compile, check=True)
        # The package as the build tree holds it: the module, its stub, py.typed.
        package = Path(self.get_ext_fullpath(ext.name)).parent
        package.mkdir(parents=True, exist_ok=True)
        for built in (build / "python" / "select_students").iterdir():
            shutil.copy2(built, package / built.name)


setup(
    version=project_version(),
    # The module is the package's __init__ (python/CMakeLists.txt says why).
    ext_modules=[Extension("select_students.__init__", sources=[])],
    packages=[],
    cmdclass={"build_ext": CMake_Build},
    # Away from build/, where the README's first command builds, and out of
    # the source tree, which the source archive takes whole.
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
