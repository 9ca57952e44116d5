# One static library per source folder. Sources are collected from the folder itself (not its
# sub-folders, which are libraries of their own), so adding a file needs no CMake edit.
function(miravel_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# Every test file becomes its own executable, so that one file's tests can be built and run alone.
# Tests get a temporary folder of their own build, so that the clean-up of abandoned working
# folders at each render's start never meets the folders of other programs.
set(MIRAVEL_TEST_PRECOMPILED_HEADERS
    <gtest/gtest.h> <QDir> <QFile> <QFileInfo> <QImage> <QObject> <QString> <QTemporaryDir>
    <algorithm> <cmath> <functional> <map> <memory> <optional> <string> <thread> <vector>)

function(miravel_tests folder)
  set(test_temporary_folder "${CMAKE_BINARY_DIR}/test-tmp")
  file(MAKE_DIRECTORY "${test_temporary_folder}")
  file(GLOB test_sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  set(header_owner "")
  foreach(source IN LISTS test_sources)
    get_filename_component(stem "${source}" NAME_WE)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/tests" "${folder}")
    string(REPLACE "/" "_" prefix "${relative}")
    set(target "${prefix}_${stem}")
    add_executable(${target} "${source}")
    target_link_libraries(${target} PRIVATE ${ARGN} miravel_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    # Only a test that declares a QObject of its own needs moc; for the others its scan and its
    # empty compilation unit were build time for nothing.
    file(READ "${source}" test_text)
    string(FIND "${test_text}" "Q_OBJECT" object_declared)
    if(object_declared EQUAL -1)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
    # Parsing GoogleTest and Qt's headers was most of a test file's compile time. The tests of one
    # folder link the same libraries, so they compile with the same flags and can share one
    # precompiled header, made by the folder's first test.
    if(header_owner STREQUAL "")
      set(header_owner ${target})
      target_precompile_headers(${target} PRIVATE ${MIRAVEL_TEST_PRECOMPILED_HEADERS})
    else()
      target_precompile_headers(${target} REUSE_FROM ${header_owner})
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MIRAVEL_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;TMPDIR=${test_temporary_folder}")
  endforeach()
endfunction()
