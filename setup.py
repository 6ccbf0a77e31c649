"""Builds the Python package with CMake, for the interpreter that runs this,
into the wheel that pip installs: the same package as a CMake build with
-DSELECT_STUDENTS_PYTHON=ON, __init__.py over the compiled module, with its
stub and py.typed."""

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


def usable_cpus() -> int:
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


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
        # CMAKE_BUILD_PARALLEL_LEVEL bounds the jobs, as in any CMake build;
        # without it, one job for each CPU this process may use.
        if not os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
            compile += ["--parallel", str(usable_cpus())]
        subprocess.run(configure, check=True)
        subprocess.run(compile, check=True)
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        # The wheel takes all that the build folder holds, which may be kept
        # from an older build, whose compiled __init__ would shadow __init__.py.
        for stale in target.parent.glob("__init__*"):
            if stale.suffix in (".so", ".pyd"):
                stale.unlink()
        shutil.copy2(build / "python" / "select_students" / target.name, target)


setup(
    version=project_version(),
    # __init__.py, the stub and py.typed over the compiled module.
    packages=["select_students"],
    package_dir={"select_students": "python/select_students"},
    package_data={"select_students": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("select_students._core", sources=[])],
    cmdclass={"build_ext": CMake_Build},
    # Away from build/, where the README's first command builds, and out of
    # the source tree, which the source archive takes whole.
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
