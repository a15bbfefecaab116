# Warnings apply to our own code only; imported targets are system includes.
function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Every folder below each root that holds .cpp files contributes them; new files are picked
# up on the next build without editing a list that several people touch at once.
function(corvane_collect_sources out)
  set(result)
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The headers nearly every translation unit of the application library parses: compiled once
# instead of once per batch. Smaller targets do not win back the cost of building the header.
set(CORVANE_QT_PCH_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>
  <QObject> <QString> <QStringList> <QPointer> <QWidget> <QPainter> <QProcess>
  <QCoro/QCoroTask> <nlohmann/json.hpp>)
function(corvane_qt_pch target)
  target_precompile_headers(${target} PRIVATE ${CORVANE_QT_PCH_HEADERS})
  if(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Lets the cache hash the precompiled header instead of the text it was made from.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# Compiles the target's sources in batches of eight, one translation unit per batch, so the kit's
# and Qt's headers are parsed and their templates instantiated once per batch instead of once per
# file: a fresh build costs a quarter of the compiler time. Files of one batch share a translation
# unit, so helpers in anonymous namespaces need distinct names across the target; GCC's warning
# about types of internal linkage in "headers" takes the included sources for headers and is off
# here. -DCORVANE_UNITY_BUILD=OFF builds file by file, which also shows a source that leans on
# another's includes.
option(CORVANE_UNITY_BUILD "Compile the large targets in batches of sources" ON)
function(corvane_unity target)
  if(CORVANE_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# One GoogleTest executable per area, registered with CTest under the area's label.
# Discovery happens when the tests run, so a build never needs a display. PREFIX goes before
# every test name, so that an area can be picked out by name. PROPERTIES are added to every
# test of the area.
include(GoogleTest)
function(corvane_test_area name)
  cmake_parse_arguments(T "" "LABEL;PREFIX" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  corvane_warnings(${name})
  corvane_unity(${name})
  target_link_libraries(${name} PRIVATE corvane_test_support ${T_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${T_PREFIX}"
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT 300 ${T_PROPERTIES}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# CORVANE_SANITIZE applies to the pseudo-terminal library and its tests only.
function(corvane_sanitize target)
  if(CORVANE_SANITIZE STREQUAL "address")
    set(flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  elseif(CORVANE_SANITIZE STREQUAL "thread")
    set(flags -fsanitize=thread)
  elseif(CORVANE_SANITIZE STREQUAL "")
    return()
  else()
    message(FATAL_ERROR "CORVANE_SANITIZE must be address, thread or empty, not '${CORVANE_SANITIZE}'")
  endif()
  target_compile_options(${target} PRIVATE ${flags})
  target_link_options(${target} PUBLIC ${flags})
endfunction()

# Adds every subfolder of the current folder that holds a CMakeLists.txt, except those named
# in EXCEPT; new programs, fakes and test areas need no edit of a shared list.
function(corvane_add_subfolders)
  cmake_parse_arguments(S "" "" "EXCEPT" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS entries)
    get_filename_component(name ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt AND NOT name IN_LIST S_EXCEPT)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
