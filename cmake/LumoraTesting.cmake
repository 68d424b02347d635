include(GoogleTest)
find_package(GTest REQUIRED)

set(LUMORA_TEST_TIMEOUT 120 CACHE STRING "Seconds one test may run before it fails")
set(LUMORA_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests/data)
# The Qt platform the tests run on; a folder may give its tests a screen of
# its own ("offscreen:configfile=...").
set(LUMORA_TEST_QPA offscreen)

# lumora_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every case becomes a ctest test that runs on the
# offscreen Qt platform with a timeout, so a dialog left open fails rather
# than hanging the run.
function(lumora_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        LUMORA_TEST_DATA_DIR="${LUMORA_TEST_DATA_DIR}"
        LUMORA_BIN_DIR="${LUMORA_BIN_DIR}")
    lumora_warnings(${name})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            TIMEOUT ${LUMORA_TEST_TIMEOUT}
            ENVIRONMENT "QT_QPA_PLATFORM=${LUMORA_TEST_QPA};LUMORA_TEST_DATA_DIR=${LUMORA_TEST_DATA_DIR}")
endfunction()
