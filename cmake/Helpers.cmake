# Heavy standard and library headers most files include: compiled once per target (a large share
# of the build time otherwise goes into parsing them again for every file).
set(VK_PCH_HEADERS <string> <vector> <map> <memory> <functional> <algorithm> <nlohmann/json.hpp> <fmt/format.h>)

# vk_use_pch(TARGET [TEST]): the shared precompiled headers (with GoogleTest for test programs).
function(vk_use_pch target)
  if(NOT VK_PCH)
    return()
  endif()
  if(ARGV1 STREQUAL "TEST")
    target_precompile_headers(${target} PRIVATE ${VK_PCH_HEADERS} <gtest/gtest.h>)
  else()
    target_precompile_headers(${target} PRIVATE ${VK_PCH_HEADERS})
  endif()
endfunction()

# vk_library(NAME SOURCES... [DEPS ...])  -- an engine or game library rooted at the repository top,
# so headers are included as "platform/core/World.h".
function(vk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} nlohmann_json::nlohmann_json fmt::fmt)
  vk_use_pch(${name})
endfunction()

# vk_test(NAME SOURCES... DEPS ... [LABELS unit|integration|e2e [asan]]): asan also runs it in the
# sanitizer build.
# Each test program is one ctest entry. Label "unit" runs in the sanitizer build too.
function(vk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                        nlohmann_json::nlohmann_json fmt::fmt)
  vk_use_pch(${name} TEST)
  add_test(NAME ${name} COMMAND ${name})
  # The sanitizer build compiles only what its tests need: the unit tests and those labelled asan.
  if("unit" IN_LIST ARG_LABELS)
    add_dependencies(vk_unit_tests ${name})
  endif()
  if("asan" IN_LIST ARG_LABELS)
    add_dependencies(vk_sanitizer_tests ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}"
    ENVIRONMENT "VK_SOURCE_DIR=${PROJECT_SOURCE_DIR};VK_BINARY_DIR=${PROJECT_BINARY_DIR};SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null")
endfunction()

# vk_bench(NAME SOURCES... DEPS ...)
function(vk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# vk_add_subdirectories(): adds every direct subfolder that has a CMakeLists.txt, in name order,
# leaving out the folders named in VK_SKIP_DIRS.
macro(vk_add_subdirectories)
  file(GLOB _vk_dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _vk_dirs)
  foreach(_vk_dir ${_vk_dirs})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_vk_dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_vk_dir}/CMakeLists.txt
       AND NOT _vk_dir IN_LIST VK_SKIP_DIRS)
      add_subdirectory(${_vk_dir})
    endif()
  endforeach()
endmacro()
