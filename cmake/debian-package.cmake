# The manual page and the Debian package of the Linux launcher, made by every build of it:
# build/PRESET/marklaunch.1 and build/PRESET/marklaunch_VERSION_ARCHITECTURE.deb.
find_program(SCDOC scdoc REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
find_program(DPKG_ARCHITECTURE dpkg-architecture REQUIRED)

set(debian_changelog ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_changelog})
# The changelog records each release: the project's version must have its entry.
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${debian_changelog} -S Version
                OUTPUT_VARIABLE changelog_version OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT changelog_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog starts with version ${changelog_version}, the project "
                        "is ${PROJECT_VERSION}: add an entry for this release")
endif()
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${debian_changelog} -S Timestamp
                OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# Debian's name for the processor the compiler builds for (amd64, arm64).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE compiler_target OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${DPKG_ARCHITECTURE} -t ${compiler_target} -q DEB_HOST_ARCH
                OUTPUT_VARIABLE MARKLAUNCH_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
# The C library that the static binary carries.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a
                OUTPUT_VARIABLE libc_archive OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# The manual page, dated by the release rather than by the build.
configure_file(packaging/marklaunch.1.scd marklaunch.1.scd @ONLY)
set(MARKLAUNCH_MANUAL_PAGE ${CMAKE_BINARY_DIR}/marklaunch.1)
add_custom_command(OUTPUT ${MARKLAUNCH_MANUAL_PAGE}
    # The shell that runs the command reads and writes the files: scdoc is a filter.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_time} ${SCDOC}
            < ${CMAKE_BINARY_DIR}/marklaunch.1.scd > ${MARKLAUNCH_MANUAL_PAGE}.part
    COMMAND ${CMAKE_COMMAND} -E rename ${MARKLAUNCH_MANUAL_PAGE}.part ${MARKLAUNCH_MANUAL_PAGE}
    DEPENDS ${CMAKE_BINARY_DIR}/marklaunch.1.scd
    COMMENT "Writing the manual page marklaunch(1)")

# The manual page of marklaunch-status, made the same way.
configure_file(packaging/marklaunch-status.1.scd marklaunch-status.1.scd @ONLY)
set(MARKLAUNCH_STATUS_MANUAL_PAGE ${CMAKE_BINARY_DIR}/marklaunch-status.1)
add_custom_command(OUTPUT ${MARKLAUNCH_STATUS_MANUAL_PAGE}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_time} ${SCDOC}
            < ${CMAKE_BINARY_DIR}/marklaunch-status.1.scd > ${MARKLAUNCH_STATUS_MANUAL_PAGE}.part
    COMMAND ${CMAKE_COMMAND} -E rename ${MARKLAUNCH_STATUS_MANUAL_PAGE}.part
            ${MARKLAUNCH_STATUS_MANUAL_PAGE}
    DEPENDS ${CMAKE_BINARY_DIR}/marklaunch-status.1.scd
    COMMENT "Writing the manual page marklaunch-status(1)")

set(MARKLAUNCH_DEB ${CMAKE_BINARY_DIR}/marklaunch_${PROJECT_VERSION}_${MARKLAUNCH_DEBIAN_ARCH}.deb)
set(package_files ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
    ${debian_changelog} ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides)
add_custom_command(OUTPUT ${MARKLAUNCH_DEB}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-deb.sh ${MARKLAUNCH_DEB} ${MARKLAUNCH_DEBIAN_ARCH}
            $<TARGET_FILE:marklaunch> ${MARKLAUNCH_MANUAL_PAGE} ${package_files} ${libc_archive}
            $<TARGET_FILE:marklaunch-status> ${MARKLAUNCH_STATUS_MANUAL_PAGE}
    DEPENDS marklaunch ${MARKLAUNCH_MANUAL_PAGE} ${package_files}
            marklaunch-status ${MARKLAUNCH_STATUS_MANUAL_PAGE}
            ${CMAKE_SOURCE_DIR}/packaging/make-deb.sh
    COMMENT "Building the Debian package marklaunch_${PROJECT_VERSION}_${MARKLAUNCH_DEBIAN_ARCH}.deb")
add_custom_target(debian_package ALL DEPENDS ${MARKLAUNCH_DEB})
