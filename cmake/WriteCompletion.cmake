# Writes the bash completion of miravel-render from its template, with the option names that the
# program's --help shows and the settings keys that --set accepts. Run at build time:
#   cmake -D RENDER=<miravel-render> -D KEYS=<miravel-settings-keys> -D TEMPLATE=<in>
#         -D OUTPUT=<out> -P WriteCompletion.cmake

execute_process(COMMAND "${RENDER}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RENDER} --help failed: ${status}")
endif()
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
list(JOIN options " " MIRAVEL_RENDER_OPTIONS)

execute_process(COMMAND "${KEYS}" OUTPUT_VARIABLE keys RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${KEYS} failed: ${status}")
endif()
string(STRIP "${keys}" keys)
string(REPLACE "\n" " " MIRAVEL_SETTINGS_KEYS "${keys}")

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
