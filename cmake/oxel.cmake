# oxel_library(NAME [DEPS targets...])
# One folder, one library: every .cpp of the folder except the *_test.cpp
# files and main.cpp. The folder's *_test.cpp files become one GoogleTest
# binary, NAME_test, registered with CTest. TEST_LOCK names a CTest resource
# lock that the tests hold, so that tests sharing it never run at once.
function(oxel_library name)
  cmake_parse_arguments(ARG "" "TEST_LOCK" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test\\.cpp|/main\\.cpp)$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(OXEL_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_DEPS} ${OXEL_TEST_MAIN} GTest::gtest GTest::gmock)
    set(lock)
    if(ARG_TEST_LOCK)
      set(lock RESOURCE_LOCK ${ARG_TEST_LOCK})
    endif()
    gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES ENVIRONMENT "OXEL_BIN=${CMAKE_BINARY_DIR}/bin;OXEL_LIB=${OXEL_TEST_PLUGIN_DIR}" ${lock})
  endif()
endfunction()

# oxel_program(NAME [DEPS targets...]): main.cpp of the folder as a program.
function(oxel_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
