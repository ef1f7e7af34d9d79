# Registers a GoogleTest binary with ctest by suites rather than by tests. Each test of a sanitized binary used
# to be a process of its own, and starting one costs more than most tests take (the application's test binary
# about 0.6 s of CPU, most of it the sanitizers registering its globals and, at the end, scanning them for
# leaks): the light suites share a process eight at a time, named by their suites joined with "+", and a HEAVY
# suite has one of its own. Each test still gets a fresh temporary HOME (Common/TestSupport.cpp).
#
# Each run leaves its tests' results in <build>/Testing/gtest/<name>.xml, which `make test` reads for the
# per-test counts and the slowest tests.
#
#   vidav_test_suites(<target> [EACH_TEST] [EXCLUDE <Suite.Test>...] [HEAVY <regex>]
#                     [PROPERTIES <ctest properties>...])
#
# Suites whose names match HEAVY each take one of the run's "desktops" (ctest's resource groups): they start a
# display, a window manager and the application per test, and ctest, which starts the longest first, would
# otherwise run them all at once. They count as costly, so that a run without earlier timings (a clean clone)
# starts them first: their one desktop at a time is the run's longest chain, and started last it ran alone
# while the other processors waited. `make run-debug-tests` offers one desktop per two processors, and counts such a
# suite as two processors to ctest's -j but on two cores, where it counts as one: there one runs at a time
# beside the light suites instead of leaving the second core to wait for it.
# EACH_TEST keeps one process per test, for a binary whose tests share something per process that one test
# leaves changed (the view tests' X display and the clients on it). EXCLUDE leaves tests out of their suite's
# run, for a test registered on its own.
function(vidav_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EACH_TEST" "HEAVY" "EXCLUDE;PROPERTIES")
  set(each_test OFF)
  if(arg_EACH_TEST)
    set(each_test ON)
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  # Listed again whenever the binary, the listing script or these options change.
  add_custom_command(OUTPUT "${suites_file}"
    COMMAND ${CMAKE_COMMAND} -D "EXECUTABLE=$<TARGET_FILE:${target}>" -D "OUTPUT=${suites_file}"
            -D "REPORTS=${PROJECT_BINARY_DIR}/Testing/gtest" -D "EXCLUDE=${arg_EXCLUDE}" -D "EACH_TEST=${each_test}"
            -D "HEAVY=${arg_HEAVY}"
            -P "${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake"
    DEPENDS ${target} "${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake"
    VERBATIM)
  add_custom_target(${target}_suites ALL DEPENDS "${suites_file}")
  set(properties "")
  if(arg_PROPERTIES)
    list(JOIN arg_PROPERTIES "\" \"" joined)
    set(properties "set_tests_properties(\${vidav_suites} PROPERTIES \"${joined}\")\n")
  endif()
  set(heavy "")
  if(arg_HEAVY)
    string(CONCAT heavy "set(vidav_heavy_processors 2)\n"
              "  if(\"\$ENV{VIDAV_HEAVY_PROCESSORS}\" MATCHES \"^[1-9]\$\")\n"
              "    set(vidav_heavy_processors \$ENV{VIDAV_HEAVY_PROCESSORS})\n"
              "  endif()\n"
              "  foreach(suite IN LISTS vidav_suites)\n"
              "    if(suite MATCHES [==[${arg_HEAVY}]==])\n"
              "      set_tests_properties(\${suite} PROPERTIES RESOURCE_GROUPS desktops:1\n"
              "                           PROCESSORS \${vidav_heavy_processors} COST 1000)\n"
              "    endif()\n"
              "  endforeach()\n")
  endif()
  file(WRITE "${include_file}"
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "  ${properties}"
    "  ${heavy}"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
