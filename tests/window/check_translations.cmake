# Fails when the window's code and its English translation have drifted
# apart: a text in the code that the .ts lacks or leaves unfinished, or a
# .ts entry whose text the code no longer has.
#
#   cmake -DLUPDATE=... -DTS=... -DWORK=... -DSOURCES="a.cpp;b.cpp" -P check_translations.cmake

file(READ "${TS}" committed)
if(committed MATCHES "type=\"(unfinished|vanished|obsolete)\"")
  message(FATAL_ERROR "${TS}: a message is unfinished or no longer used (type=\"${CMAKE_MATCH_1}\")")
endif()

file(MAKE_DIRECTORY "${WORK}")
set(copy "${WORK}/current.ts")
configure_file("${TS}" "${copy}" COPYONLY)
execute_process(
  COMMAND "${LUPDATE}" -silent -locations none -source-language ja_JP -target-language en
          ${SOURCES} -ts "${copy}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${status})")
endif()
file(READ "${copy}" updated)
if(NOT updated STREQUAL committed)
  message(FATAL_ERROR "${TS} is not up to date with the code: build the target "
                      "update_translations, translate what it marks unfinished, and drop "
                      "what it marks vanished")
endif()
