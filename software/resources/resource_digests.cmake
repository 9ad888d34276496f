# cmake -DOUT=<header> -DFILES=<file>[|<file>...] -P resource_digests.cmake
# Writes the size and SHA-256 of every file the resources carry into a C++ header, so the
# program can prove its working copies against them. The header is rewritten only when a
# digest changes, so an unchanged image recompiles nothing.
foreach(var OUT FILES)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "resource_digests.cmake: ${var} is not set")
    endif()
endforeach()

string(REPLACE "|" ";" files "${FILES}")
set(rows "")
foreach(path IN LISTS files)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "resource_digests.cmake: ${path} does not exist")
    endif()
    get_filename_component(name "${path}" NAME)
    file(SIZE "${path}" size)
    file(SHA256 "${path}" sha256)
    string(APPEND rows "    {\"${name}\", ${size}, \"${sha256}\"},\n")
endforeach()

set(content "// Generated at build time by resource_digests.cmake from the files that the resources
// carry. Never edited, never committed.
#pragma once

namespace ResourceDigests {

struct CarriedFile {
    const char* name;   // the file's name in the resources and in the working directory
    long long size;     // bytes
    const char* sha256; // lower-case hexadecimal
};

inline constexpr CarriedFile carried[] = {
${rows}};

} // namespace ResourceDigests
")

if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
    if(old STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${OUT}" "${content}")
