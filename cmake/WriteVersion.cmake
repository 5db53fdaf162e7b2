# Writes the version header from the project version and `git describe`.
# Runs at every build; configure_file leaves the header alone while its text
# is the same, so nothing recompiles for an unchanged description.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DPROJECT_VERSION=... [-DGIT_EXECUTABLE=...] -P WriteVersion.cmake
set(describe "")
# Only the project's own checkout counts: a tarball unpacked inside some other
# repository must not take that repository's description.
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  # No optional locks: two builds describing at once must not fight over the index.
  set(ENV{GIT_OPTIONAL_LOCKS} 0)
  execute_process(COMMAND "${GIT_EXECUTABLE}" describe --always --dirty --tags
                  WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE describe RESULT_VARIABLE result
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(describe "")
  endif()
endif()
# Without a tag git gives the bare hash; the g marks it as one, as a tagged description does.
if(describe MATCHES "^[0-9a-f]+(-dirty)?$")
  set(describe "g${describe}")
endif()
if(describe)
  set(LINAMP_VERSION_TEXT "${PROJECT_VERSION} (${describe})")
else()
  set(LINAMP_VERSION_TEXT "${PROJECT_VERSION}")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/LinampVersion.h.in" "${OUTPUT}" @ONLY)
