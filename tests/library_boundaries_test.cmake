# The libraries depend one way: the front ends (ui, cli) start jobs through render/ and read the
# project through model/, never reaching into the stages below; the project model knows no job,
# stage or front end. An include that crosses a boundary fails here.
# Run as: cmake -DSOURCE_DIR=<src> -P library_boundaries_test.cmake
set(rules
  "ui|pipeline/ sources/ job/ face/ morph/ platform/"
  "cli|pipeline/ sources/ job/ face/ morph/ platform/ ui/"
  "model|tools/ job/ sources/ pipeline/ face/ morph/ platform/ render/ ui/ cli/"
  "settings|model/ tools/ job/ sources/ pipeline/ face/ morph/ platform/ render/ ui/ cli/")
set(crossings "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 library)
  list(GET parts 1 forbidden)
  string(REPLACE " " ";" forbidden "${forbidden}")
  file(GLOB files "${SOURCE_DIR}/${library}/*.cpp" "${SOURCE_DIR}/${library}/*.h")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      foreach(folder IN LISTS forbidden)
        if(line MATCHES "^#include \"${folder}")
          file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
          string(APPEND crossings "\n  ${relative}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(crossings)
  message(FATAL_ERROR "Includes across library boundaries:${crossings}")
endif()
