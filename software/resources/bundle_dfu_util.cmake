# cmake -DSOURCE=<dfu-util> -DTARGET=<copy> -DPATCHELF=<patchelf> -P bundle_dfu_util.cmake
# Copies the tool and makes it look for its libraries beside itself first. Runs without a
# shell, so the dollar sign of $ORIGIN reaches patchelf as it is.
foreach(var SOURCE TARGET PATCHELF)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "bundle_dfu_util.cmake: ${var} is not set")
    endif()
endforeach()

set(origin "$ORIGIN")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${SOURCE}" "${TARGET}.tmp"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot copy ${SOURCE}")
endif()
execute_process(COMMAND "${PATCHELF}" --set-rpath "${origin}" "${TARGET}.tmp"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "patchelf failed on ${TARGET}.tmp: ${result}")
endif()
execute_process(COMMAND "${PATCHELF}" --print-rpath "${TARGET}.tmp"
    OUTPUT_VARIABLE rpath OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rpath STREQUAL origin)
    message(FATAL_ERROR "${TARGET}.tmp has the run path '${rpath}' instead of '${origin}'")
endif()
file(RENAME "${TARGET}.tmp" "${TARGET}")
