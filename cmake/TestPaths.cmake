# vidav_paths_source(<target> <header> <namespace> <name> <value> [<name> <value> ...])
#
# Gives <target> one generated source file that defines each <name> (declared in <header> as
# `extern const char* const`) as <value>, which may hold generator expressions. Paths of this checkout and build
# folder reach only that file, so every other object is the same in any checkout and a compiler cache keyed on
# the source tree shares it between checkouts.
function(vidav_paths_source target header namespace)
  set(content "// Generated for ${target}; do not edit.\n#include \"${header}\"\n\nnamespace ${namespace} {\n\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    string(APPEND content "const char* const ${name} = \"${value}\";\n")
  endwhile()
  string(APPEND content "\n} // namespace ${namespace}\n")
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}Paths.cpp CONTENT "${content}")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}Paths.cpp)
endfunction()

# The shared fixtures sit beside the checkout, or beside the folder that holds a checkout's extra worktrees.
set(VIDAV_SHARED_FIXTURES "${PROJECT_SOURCE_DIR}/../shared/fixtures")
if(NOT EXISTS "${VIDAV_SHARED_FIXTURES}" AND EXISTS "${PROJECT_SOURCE_DIR}/../../shared/fixtures")
  set(VIDAV_SHARED_FIXTURES "${PROJECT_SOURCE_DIR}/../../shared/fixtures")
endif()
