# What a Windows user downloads: `cpack` in the Windows build makes
# kirune-VERSION-windows-x86_64.zip with the two programs (statically linked,
# needing only the system's DLLs) and the README, in a folder of that name.
install(TARGETS kirune-batch RUNTIME DESTINATION .)
if(TARGET kirune)
  install(TARGETS kirune RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kirune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME kirune-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES TRUE)
include(CPack)
