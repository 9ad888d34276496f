# cmake -DOUT=<png> -DTITLE=<text> -DSHOTS=<png|png|...> -P screenshot_strip.cmake
# Puts the screenshots of the notice rows side by side, each labelled with its file name,
# into one PNG. Every screenshot must be there: a missing row fails.
string(REPLACE "|" ";" SHOTS "${SHOTS}")
foreach(shot IN LISTS SHOTS)
    if(NOT EXISTS "${shot}")
        message(FATAL_ERROR "missing screenshot: ${shot}")
    endif()
endforeach()
find_program(MONTAGE montage REQUIRED)
list(LENGTH SHOTS count)
execute_process(
    COMMAND "${MONTAGE}" -label "%t" ${SHOTS} -tile 7x -geometry 333x259+6+6
            -pointsize 14 -background "#d8d8d8" -title "${TITLE}" "${OUT}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "montage failed: ${result}")
endif()
message(STATUS "${count} screenshots in ${OUT}")
