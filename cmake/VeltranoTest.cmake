# veltrano_add_test(NAME source... LIBS lib... [SERIAL]): one GoogleTest executable, its cases
# registered with CTest one by one (with SERIAL, each run alone).
find_package(GTest REQUIRED)
include(GoogleTest)

function(veltrano_add_test name)
    cmake_parse_arguments(ARG "SERIAL" "" "LIBS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    # g++ 12 at -O3 warns that "text" + std::to_string(n) may overlap itself (a false positive
    # of its string inlining, gone in g++ 13); the tests build names that way everywhere.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${name} PRIVATE -Wno-restrict)
    endif()
    # The tag encoding follows the locale: every case starts from the same one (cp1252), and
    # one that needs another sets it.
    set(serial "")
    if(ARG_SERIAL)
        set(serial RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8"
        ENVIRONMENT_MODIFICATION "VELTRANO_TAG_ENCODING=unset:" ${serial})
endfunction()

# veltrano_test_without_read_ahead(NAME): the cases of a test executable once more, named
# "WithoutReadAhead.<case>", with the run's read-ahead off: a run's results must not depend on it.
function(veltrano_test_without_read_ahead name)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "WithoutReadAhead."
        PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8"
            ENVIRONMENT_MODIFICATION "VELTRANO_TEST_READ_AHEAD=set:0")
endfunction()
