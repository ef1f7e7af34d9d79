# What `make run` installs and builds, read from scripts/install-deps --dry-run and `make -n`: the packages
# running needs and nothing of the test machinery, which only `make test` adds; the application and its bridge
# without the benchmarks. Run with -DSOURCE=<checkout>.
cmake_minimum_required(VERSION 3.25)

function(package_list out)
  execute_process(COMMAND ${SOURCE}/scripts/install-deps ${ARGN} --dry-run
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/install-deps ${ARGN} --dry-run failed (${status})")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" list "${text}")
  set(${out} ${list} PARENT_SCOPE)
endfunction()

package_list(run_list)
package_list(test_list --test)

# The test machinery a desktop user must not get from `make run`: an SSH server that starts listening, X
# servers and their dummy driver, the test desktop's programs, the test and benchmark libraries, the layout
# checker, Node, and a sound server of its own beside the desktop's.
set(test_only libgtest-dev libgmock-dev libbenchmark-dev libcmark-dev clang-format openssh-server xvfb xserver-xorg-core
    xserver-xorg-video-dummy xterm tint2 tmux xcompmgr openbox xdotool python3-dbus nodejs npm
    desktop-file-utils gnome-keyring libsecret-tools pulseaudio python3-dbusmock)
foreach(package IN LISTS test_only)
  if(package IN_LIST run_list)
    message(FATAL_ERROR "make run would install ${package}, which only the tests need")
  endif()
  if(NOT package IN_LIST test_list)
    message(FATAL_ERROR "make test would not install ${package}")
  endif()
endforeach()
foreach(package IN LISTS run_list)
  if(NOT package IN_LIST test_list)
    message(FATAL_ERROR "make test would not install ${package}, which the build needs")
  endif()
endforeach()
# The chat store fixtures' writers: the tests read the committed files, so neither running nor testing
# installs a browser or the LevelDB and Snappy libraries.
package_list(fixture_list --fixtures)
foreach(package chromium python3-plyvel python3-snappy)
  if(NOT package IN_LIST fixture_list)
    message(FATAL_ERROR "scripts/install-deps --fixtures would not install ${package}")
  endif()
  if(package IN_LIST run_list OR package IN_LIST test_list)
    message(FATAL_ERROR "make run or make test would install ${package}, which only the fixture writer needs")
  endif()
endforeach()
foreach(package build-essential cmake ninja-build ccache mold qt6-base-dev qt6-qpa-plugins qt6-multimedia-dev)
  if(NOT package IN_LIST run_list)
    message(FATAL_ERROR "make run would not install ${package}")
  endif()
endforeach()

# `make -n run` lists the commands without running them: the run's packages and its two targets only.
execute_process(COMMAND make -n -C ${SOURCE} run OUTPUT_VARIABLE commands RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make -n run failed (${status})")
endif()
if(commands MATCHES "install-deps --test" OR commands MATCHES "BENCHMARKS=ON")
  message(FATAL_ERROR "make run asks for the test packages or the benchmarks:\n${commands}")
endif()
if(NOT commands MATCHES "--target vidav vidav-bridge")
  message(FATAL_ERROR "make run does not build the application and its bridge alone:\n${commands}")
endif()
