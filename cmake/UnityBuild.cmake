# Compiles a target's sources a few at a time as one unit each, for the sanitized test build. There, every file
# parses the same heavy headers and generates its own copy of every inline function and template it uses;
# a batch does each once (a batch of eight test files builds in less than half the time of its files alone).
#
# CMake's own unity build names each file by its absolute path, so the batch's text differs from checkout to
# checkout and a clean clone misses the compiler cache the work tree filled. These batches name their files
# relative to the source tree, which is on every target's include path.
#
# File-local names (an anonymous namespace's functions, types and constants) must differ between the files of a
# target, since a batch sees them all; `VIDAV_UNITY_ALONE` on a source keeps it out of every batch.
option(VIDAV_UNITY_BUILD "Compile each target's sources in batches" OFF)
set(VIDAV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch when VIDAV_UNITY_BUILD is on")
set(VIDAV_UNITY_LARGE_BATCH_SIZE 24 CACHE STRING "Sources per batch of the targets batched LARGE")

# A batch takes about 1 GiB to compile with the sanitizers, a large batch of the application's files up to about
# 2.5 GiB. All batched compilations share a pool sized to the machine's memory, so a build on many cores and
# little memory runs fewer of them at once instead of running out.
# VIDAV_BATCH_SLOTS sets the pool's size by hand, for several builds sharing one machine.
set(VIDAV_BATCH_SLOTS "" CACHE STRING "Batched compilations at once; empty for one per 2.5 GiB of memory")
cmake_host_system_information(RESULT vidav_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR vidav_batch_slots "${vidav_memory_mib} / 2560")
if(VIDAV_BATCH_SLOTS)
  set(vidav_batch_slots ${VIDAV_BATCH_SLOTS})
endif()
if(vidav_batch_slots LESS 1)
  set(vidav_batch_slots 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS vidav_batches=${vidav_batch_slots})

#
# `GENERATED <regex>` also batches the target's generated sources whose paths match, named relative to the build
# tree; for generators whose every output keeps its names in a namespace of its own.
#
# `LARGE` batches VIDAV_UNITY_LARGE_BATCH_SIZE files at a time, for targets whose files spend most of their
# compile time parsing the same headers (the core's, the application's and the benchmarks': the JSON type, Qt,
# AppState and what it includes): there a batch of
# sixteen costs about four fifths of two batches of eight. The core's tests, whose time goes into generating each
# test's own code, gain almost nothing from it and keep the small batches.
function(vidav_unity_build target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LARGE" "GENERATED" "")
  if(NOT VIDAV_UNITY_BUILD)
    return()
  endif()
  set(batch_size ${VIDAV_UNITY_BATCH_SIZE})
  if(arg_LARGE)
    set(batch_size ${VIDAV_UNITY_LARGE_BATCH_SIZE})
  endif()
  set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE vidav_batches)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batch_folder "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  set(members)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE absolute)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${absolute}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${absolute}" NORMALIZE in_build)
    get_source_file_property(alone "${absolute}" VIDAV_UNITY_ALONE)
    # A file given definitions of its own would lose them inside a batch.
    get_source_file_property(own_definitions "${absolute}" COMPILE_DEFINITIONS)
    # Other generated sources (moc, resources) live in the build folder and stay on their own.
    if(in_build AND arg_GENERATED AND absolute MATCHES "${arg_GENERATED}" AND NOT alone AND NOT own_definitions)
      list(APPEND members "${absolute}")
      continue()
    endif()
    if(NOT in_tree OR in_build OR alone OR own_definitions)
      continue()
    endif()
    list(APPEND members "${absolute}")
  endforeach()
  list(SORT members)

  set(index 0)
  set(count 0)
  set(text "")
  set(batches)
  list(LENGTH members total)
  foreach(absolute IN LISTS members)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${absolute}" NORMALIZE in_build)
    if(in_build)
      cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY "${PROJECT_BINARY_DIR}" OUTPUT_VARIABLE relative)
    else()
      cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    endif()
    string(APPEND text "#include \"${relative}\"\n")
    set_source_files_properties("${absolute}" PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    math(EXPR total "${total} - 1")
    if(count EQUAL batch_size OR total EQUAL 0)
      set(batch "${batch_folder}/batch_${index}.cpp")
      # Written only when its text changes, so a configure run does not rebuild every batch.
      file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
      list(APPEND batches "${batch}")
      math(EXPR index "${index} + 1")
      set(count 0)
      set(text "")
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${batches})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(arg_GENERATED)
    target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR})
  endif()
endfunction()
