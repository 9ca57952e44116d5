# The newest entry of the AppStream release list and of the changelog is the project's version,
# so that a version change cannot ship with the old release notes.

file(READ "${METAINFO}" metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" release "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "newest AppStream release is '${CMAKE_MATCH_1}', the project is ${VERSION}")
endif()

file(STRINGS "${CHANGELOG}" first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^miravel \\(${VERSION}\\) ")
  message(FATAL_ERROR "newest changelog entry is '${first_line}', the project is ${VERSION}")
endif()
