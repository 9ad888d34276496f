# velanto_add_qtest(<name> SOURCES <files...> LIBS <targets...> [RESOURCES] [ENV <VAR=value...>])
# Builds one Qt Test executable and registers it with CTest, run offscreen.
# RESOURCES compiles the application's resource sets into the test.
# Each test has a runtime directory of its own (the instance lock lives there, and the unit
# locks, which otherwise live in the system's shared lock folder), so tests running side by
# side, of this build or another, never hold each other's locks.
function(velanto_add_qtest name)
    cmake_parse_arguments(ARG "RESOURCES" "" "SOURCES;LIBS;ENV" ${ARGN})
    velanto_test_directory()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
    if(ARG_RESOURCES)
        velanto_link_resources(${name})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set(runtime_dir "${CMAKE_BINARY_DIR}/test-runtime/${name}")
    file(MAKE_DIRECTORY "${runtime_dir}")
    file(CHMOD "${runtime_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELANTO_TEST_DATA=${CMAKE_BINARY_DIR}/test-data;XDG_RUNTIME_DIR=${runtime_dir};VELANTO_UNIT_LOCK_DIR=${runtime_dir};${ARG_ENV}")
endfunction()

# velanto_add_qtests_in_dir(LIBS <targets...> [RESOURCES] [ENV <VAR=value...>])
# Registers every test_*.cpp of the calling directory as its own Qt Test executable.
# A test that needs more sources or other libraries is declared with velanto_add_qtest
# and its file listed in EXCLUDE.
function(velanto_add_qtests_in_dir)
    cmake_parse_arguments(ARG "RESOURCES" "" "LIBS;ENV;EXCLUDE" ${ARGN})
    file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
    foreach(source IN LISTS test_sources)
        get_filename_component(name "${source}" NAME_WE)
        get_filename_component(file "${source}" NAME)
        if(file IN_LIST ARG_EXCLUDE)
            continue()
        endif()
        set(extra)
        if(ARG_RESOURCES)
            set(extra RESOURCES)
        endif()
        velanto_add_qtest(${name} SOURCES "${source}" LIBS ${ARG_LIBS} ${extra} ENV ${ARG_ENV})
    endforeach()
endfunction()

# The whole suite shares one temporary folder of its own, VELANTO_TEST_TMPDIR, as TMPDIR: a
# setup test empties it, and a cleanup test fails when a test left anything there, so the
# suite leaves nothing in the user's TMPDIR. Short and outside the build tree: Unix socket
# paths below it must stay within their 107 characters.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(velanto_system_tmpdir "$ENV{TMPDIR}")
else()
    set(velanto_system_tmpdir /tmp)
endif()
string(MD5 velanto_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${velanto_build_hash}" 0 8 velanto_build_hash)
set(VELANTO_TEST_TMPDIR "${velanto_system_tmpdir}/velanto-tests-${velanto_build_hash}")

# velanto_test_directory()
# Every test of the calling directory gets, once the directory is read: TMPDIR set to the
# suite's folder (unless the test sets its own), a runtime directory of its own unless it has
# one (Qt would make runtime-<user> in TMPDIR otherwise), and the fixture that checks it.
# velanto_add_qtest calls it; a directory that only uses add_test calls it itself.
function(velanto_test_directory)
    get_property(scheduled DIRECTORY PROPERTY VELANTO_TEST_ENVIRONMENT_SCHEDULED)
    if(NOT scheduled)
        set_property(DIRECTORY PROPERTY VELANTO_TEST_ENVIRONMENT_SCHEDULED TRUE)
        cmake_language(DEFER CALL velanto_apply_test_environment)
    endif()
endfunction()

function(velanto_apply_test_environment)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        get_test_property(${test} FIXTURES_SETUP setup)
        get_test_property(${test} FIXTURES_CLEANUP cleanup)
        if(setup OR cleanup)
            continue()
        endif()
        get_test_property(${test} ENVIRONMENT environment)
        if(NOT environment)
            set(environment)
        endif()
        # First, so that a test's own value wins.
        set(ours "TMPDIR=${VELANTO_TEST_TMPDIR}")
        if(NOT environment MATCHES "(^|;)XDG_RUNTIME_DIR=")
            set(runtime_dir "${CMAKE_BINARY_DIR}/test-runtime/${test}")
            file(MAKE_DIRECTORY "${runtime_dir}")
            file(CHMOD "${runtime_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
            list(APPEND ours "XDG_RUNTIME_DIR=${runtime_dir}")
        endif()
        # The unit locks, which otherwise live in the system's shared lock folder, stay apart
        # from other tests' and from a session's: in the test's runtime directory.
        if(NOT environment MATCHES "(^|;)VELANTO_UNIT_LOCK_DIR=")
            if(environment MATCHES "(^|;)XDG_RUNTIME_DIR=([^;]*)")
                list(APPEND ours "VELANTO_UNIT_LOCK_DIR=${CMAKE_MATCH_2}")
            else()
                list(APPEND ours "VELANTO_UNIT_LOCK_DIR=${CMAKE_BINARY_DIR}/test-runtime/${test}")
            endif()
        endif()
        set(environment ${ours} ${environment})
        set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
        set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED velanto_test_tmpdir)
    endforeach()
endfunction()
