# cmake -DLUPDATE=<lupdate> -DSOURCES=<dir> -DTS_FILES=<a.ts;b.ts> -DWORK_DIR=<dir> -P this
# Updates a copy of each .ts file from the sources and fails when the copy holds a text
# that is not translated (new in the code, or unfinished) or one the code no longer has.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failed "")
foreach(ts IN LISTS TS_FILES)
    get_filename_component(name "${ts}" NAME)
    set(copy "${WORK_DIR}/${name}")
    file(COPY_FILE "${ts}" "${copy}")
    execute_process(COMMAND "${LUPDATE}" -recursive "${SOURCES}" -locations none -ts "${copy}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(SEND_ERROR "lupdate failed on ${name}: ${output}")
        continue()
    endif()
    file(STRINGS "${copy}" lines)
    set(source "")
    foreach(line IN LISTS lines)
        if(line MATCHES "<source>([^<]*)")
            set(source "${CMAKE_MATCH_1}")
        elseif(line MATCHES "type=\"(unfinished|vanished|obsolete)\"")
            string(APPEND failed "\n  ${name}: ${CMAKE_MATCH_1}: ${source}")
        endif()
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR "Texts in code without a finished translation (run lupdate "
        "-recursive software -locations none -ts <file>, then translate in Qt Linguist):"
        "${failed}")
endif()
