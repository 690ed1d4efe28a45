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
function(holvane_test_folder folder)
  cmake_parse_arguments(ARG "QT" "" "LIBS;SUPPORT" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  list(FILTER tests EXCLUDE REGEX "/${folder}/(.*/)?(support|helpers)/")
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/support/*.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(other IN LISTS ARG_SUPPORT)
    file(GLOB other_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${other}/support/*.cpp)
    list(APPEND support ${other_support})
  endforeach()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/helpers/*.cpp)
  if(NOT tests)
    return()
  endif()
  set(helper_dir ${CMAKE_BINARY_DIR}/tests/helpers)
  set(target ${folder}_tests)
  string(REPLACE "/" "_" target ${target})
  set(test_properties TIMEOUT 300)
  if(ARG_QT)
    file(GLOB qt_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qt_support/*.cpp)
    add_executable(${target} ${tests} ${support} ${qt_support})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    list(APPEND test_properties ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  else()
    add_executable(${target} ${tests} ${support})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE HOLVANE_TEST_HELPER_DIR="${helper_dir}")
  foreach(helper IN LISTS helpers)
    get_filename_component(name ${helper} NAME_WE)
    add_executable(${name} ${helper} ${support})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${helper_dir})
    add_dependencies(${target} ${name})
  endforeach()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${test_properties})
endfunction()
