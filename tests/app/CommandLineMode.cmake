# Runs ferroquill with a parameter and no display: it must end at once, create no window (no
# display is set, so a window would fail to start), and say with exit code 2 and in its log that
# it had no logon values.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{DISPLAY} "")
set(ENV{WAYLAND_DISPLAY} "")
set(ENV{QT_QPA_PLATFORM} "")
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
execute_process(COMMAND ${EXE} logfile=${WORK}/run.log RESULT_VARIABLE rc TIMEOUT 60
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "ferroquill exited with ${rc}: ${out} ${err}")
endif()
if(err MATCHES "platform plugin|display")
  message(FATAL_ERROR "command-line mode touched the display: ${err}")
endif()
file(READ ${WORK}/run.log log)
if(NOT log MATCHES "No logon for the source database")
  message(FATAL_ERROR "the log does not say why nothing ran: ${log}")
endif()
