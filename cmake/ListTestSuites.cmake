cmake_minimum_required(VERSION 3.25)
# Run after a test binary is linked: lists its suites and writes one ctest test per suite into OUTPUT (see
# TestSuites.cmake), or one per test when EACH_TEST is on. A binary that cannot list its tests fails the
# build, as a test that cannot start would.
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(text "set(vidav_suites)\n")
# One ctest test: its name, its filter and its report.
function(add_entry name filter)
  string(REPLACE "/" "_" report "${name}")
  string(APPEND text "add_test([==[${name}]==] \"${EXECUTABLE}\" [==[--gtest_filter=${filter}]==]"
                     " [==[--gtest_output=xml:${REPORTS}/${report}.xml]==])\n"
                     "list(APPEND vidav_suites [==[${name}]==])\n")
  set(text "${text}" PARENT_SCOPE)
endfunction()

set(suite "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends in its dot, a typed suite's with a comment after it;
  # its tests follow, indented.
  if(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(EACH_TEST)
      continue()
    endif()
    set(filter "${suite}.*")
    set(negative)
    foreach(test IN LISTS EXCLUDE)
      if(test MATCHES "^${suite}\\.")
        list(APPEND negative "${test}")
      endif()
    endforeach()
    if(negative)
      list(JOIN negative ":" negative)
      string(APPEND filter "-${negative}")
    endif()
    add_entry("${suite}" "${filter}")
  elseif(EACH_TEST AND line MATCHES "^  ([^ #]+)")
    set(test "${suite}.${CMAKE_MATCH_1}")
    if(NOT test IN_LIST EXCLUDE)
      add_entry("${test}" "${test}")
    endif()
  endif()
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
