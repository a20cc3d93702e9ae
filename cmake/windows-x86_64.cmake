# Toolchain for a static 64-bit Windows build with Debian's MinGW-w64 cross
# compiler (the "posix" thread model, which std::thread and std::mutex need).
# scripts/build-windows.sh uses it for the program and for the third-party
# libraries it builds from source:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86_64.cmake \
#         "-DVMFV_WINDOWS_DEPS=PREFIX;PREFIX..."
#
# VMFV_WINDOWS_DEPS lists the prefixes that hold those libraries, one per
# library (lib/, include/, lib/cmake/, lib/pkgconfig/); find_package,
# find_library and pkg-config look there and in the compiler's own tree,
# never in the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vmfv_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vmfv_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vmfv_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${vmfv_triple}-windres)

# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VMFV_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${vmfv_triple})
if(VMFV_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VMFV_WINDOWS_DEPS})
  list(TRANSFORM VMFV_WINDOWS_DEPS APPEND /lib/pkgconfig OUTPUT_VARIABLE vmfv_pkgconfig_dirs)
  list(JOIN vmfv_pkgconfig_dirs ":" vmfv_pkgconfig_dirs)
  set(ENV{PKG_CONFIG_LIBDIR} "${vmfv_pkgconfig_dirs}")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C and C++ runtimes and winpthreads are
# linked in, so that it needs no DLL beyond those of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs are listed when the tests run, not when they are built, so
# that a build needs no Windows environment.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
