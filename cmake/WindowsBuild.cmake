# Included by the top-level CMakeLists.txt when the target is Windows: the
# options and toolchain settings only; the targets are the one graph's.
set(LINAMP_GUI OFF)
set(LINAMP_BENCH OFF)
set(LINAMP_FUZZ OFF)
set(LINAMP_PACKAGE OFF)
# Windows 10 API level: CancelIoEx, per-monitor DPI awareness.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Debian ships GoogleTest as sources only for other targets: build it here.
if(LINAMP_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its own sources are not ours to hold to -Werror.
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
endif()

# The Linux build whose ampsim the Wine tests talk to.
set(LINAMP_HOST_BUILD "${PROJECT_SOURCE_DIR}/build/plain" CACHE PATH "The Linux build holding ampsim")
