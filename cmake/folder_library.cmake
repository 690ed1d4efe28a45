# Every folder of sources, with its subfolders, becomes part of a library by
# globbing, so adding a file or a subfolder never needs an edit of a
# CMakeLists.txt. Headers are listed too: Qt's moc then sees a new header of a
# window class on the next incremental build, not only after a clean one.
function(holvane_glob_sources out_var)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per test folder: tests/<folder>/**/*_test.cpp, its
# concept subfolders included (one link per top folder keeps the sanitizer
# build quick), with the folder's own support code (tests/<folder>/support)
# and the support code every folder shares (tests/support).
# Programs that tests start as separate processes live in tests/<folder>/helpers,
# one .cpp per program, and are built into HOLVANE_TEST_HELPER_DIR.
# SUPPORT names support folders of other test folders the folder builds on.
# QT folders test windows and desktop services: their main (tests/qt_support)
# creates the application object, and they run on Qt's offscreen platform.
# Support code is compiled once, into an object library (<folder>_test_support),
# whose objects every test program and helper that needs it links: compiling it
# again for each of them made two in five of the sanitizer build's compiles.
# The shared support (holvane_test_support) brings GoogleTest to every one.
set(HOLVANE_TEST_HELPER_DIR ${CMAKE_BINARY_DIR}/tests/helpers)

function(holvane_test_support_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PUBLIC HOLVANE_TEST_HELPER_DIR="${HOLVANE_TEST_HELPER_DIR}")
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

function(holvane_test_folder folder)
  cmake_parse_arguments(ARG "QT" "" "LIBS;SUPPORT" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  list(FILTER tests EXCLUDE REGEX "/${folder}/(.*/)?(support|helpers)/")
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/helpers/*.cpp)
  if(NOT tests)
    return()
  endif()
  file(GLOB own_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/support/*.cpp)
  if(own_support)
    set(qt_flag)
    if(ARG_QT)
      set(qt_flag QT)
    endif()
    holvane_test_support_library(${folder}_test_support ${qt_flag} SOURCES ${own_support}
                                 LIBS ${ARG_LIBS} holvane_test_support)
  endif()
  set(support holvane_test_support)
  foreach(name IN ITEMS ${folder} ${ARG_SUPPORT})
    if(TARGET ${name}_test_support)
      list(APPEND support ${name}_test_support)
    endif()
  endforeach()
  set(target ${folder}_tests)
  string(REPLACE "/" "_" target ${target})
  set(test_properties TIMEOUT 300)
  add_executable(${target} ${tests})
  # A test program compiles its tests eight to a unit: most of a test source's
  # compile time goes to the code that the test framework, the toolkit and the
  # standard library generate for it, which a unit generates once for eight.
  # So a name at a test file's namespace scope must differ from those of the
  # other test files of its folder, or come from a shared support header.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${target} PRIVATE ${support} ${ARG_LIBS})
  if(ARG_QT)
    target_link_libraries(${target} PRIVATE holvane_qt_test_support)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    list(APPEND test_properties ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  foreach(helper IN LISTS helpers)
    get_filename_component(name ${helper} NAME_WE)
    add_executable(${name} ${helper})
    target_link_libraries(${name} PRIVATE ${support} ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HOLVANE_TEST_HELPER_DIR})
    add_dependencies(${target} ${name})
  endforeach()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${test_properties})
endfunction()
