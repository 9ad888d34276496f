# velanto_add_qtest(<name> SOURCES <files...> LIBS <targets...> [RESOURCES] [ENV <VAR=value...>])
# Builds one Qt Test executable and registers it with CTest, run offscreen.
# RESOURCES compiles the application's resource sets into the test.
# Each test has a runtime directory of its own (the instance lock lives there, and the unit
# locks, which otherwise live in the system's shared lock folder), so tests running side by
# side, of this build or another, never hold each other's locks.
function(velanto_add_qtest name)
    cmake_parse_arguments(ARG "RESOURCES" "" "SOURCES;LIBS;ENV" ${ARGN})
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
