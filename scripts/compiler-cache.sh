# Sourced by the build scripts, from the repository's root: sets
# compiler_launcher to the CMake options that compile through ccache when it
# is installed, and to options that clear an earlier choice when it is not,
# so that every build works either way.
#
# ccache keeps each object under a hash of the compiler, its options and the
# preprocessed source. Paths under the clone's root are hashed relative to
# it (CCACHE_BASEDIR) and the working directory is left out of the hash
# (CCACHE_NOHASHDIR), so that a clone at another path, or a new build folder,
# takes the objects that an earlier build compiled. No path of the clone may
# appear on a compiler's command line other than as a file or folder
# argument: a macro holding one defeats this (the tests take theirs from
# tests/testrun/paths.cpp, one small object).
# shellcheck shell=bash
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
