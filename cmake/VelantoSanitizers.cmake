# VELANTO_SANITIZE=ON builds every target with AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/check-sanitizers.sh). Undefined behaviour stops the process like an ASan report.
option(VELANTO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# VELANTO_FUZZ=ON (clang, scripts/fuzz.sh) instruments every target for libFuzzer as well and
# adds the fuzz targets of tests/fuzz.
option(VELANTO_FUZZ "Build the libFuzzer targets (clang)" OFF)

set(VELANTO_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
if(VELANTO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VELANTO_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
    endif()
    list(APPEND VELANTO_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()
if(VELANTO_SANITIZE OR VELANTO_FUZZ)
    add_compile_options(${VELANTO_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()

# Targets that an outside, uninstrumented program loads (the virtual libusb inside dfu-util)
# call this: the sanitizer runtimes cannot start inside such a process.
function(velanto_without_sanitizers)
    if(VELANTO_SANITIZE OR VELANTO_FUZZ)
        foreach(target IN LISTS ARGN)
            target_compile_options(${target} PRIVATE -fno-sanitize=all)
            target_link_options(${target} PRIVATE -fno-sanitize=all)
        endforeach()
    endif()
endfunction()
