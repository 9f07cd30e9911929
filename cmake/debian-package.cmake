# The manual page and the Debian package of the Linux launcher, made by every build of it:
# build/PRESET/marklaunch.1 and build/PRESET/marklaunch_VERSION_ARCHITECTURE.deb.
find_program(SCDOC scdoc REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)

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
# The release's date, as Debian dates a package's files (dpkg-buildpackage takes
# SOURCE_DATE_EPOCH from the changelog): the manual page's and every packaged file's. An entry
# dated after the build would date the installed files in the future.
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${debian_changelog} -S Timestamp
                OUTPUT_VARIABLE MARKLAUNCH_RELEASE_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
string(TIMESTAMP build_time "%s" UTC)
if(MARKLAUNCH_RELEASE_TIME GREATER build_time)
    message(FATAL_ERROR "packaging/changelog's entry for ${PROJECT_VERSION} is dated after now: "
                        "date it when the release is made, not later")
endif()
set(release_time ${MARKLAUNCH_RELEASE_TIME})
# MARKLAUNCH_DEBIAN_ARCH, Debian's name for the processor built for, comes from linux.cmake.

# The manual page, dated by the release rather than by the build.
configure_file(packaging/marklaunch.1.scd marklaunch.1.scd @ONLY)
set(MARKLAUNCH_MANUAL_PAGE ${CMAKE_BINARY_DIR}/marklaunch.1)
add_custom_command(OUTPUT ${MARKLAUNCH_MANUAL_PAGE}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-manual-page.sh ${CMAKE_BINARY_DIR}/marklaunch.1.scd
            ${MARKLAUNCH_MANUAL_PAGE} ${release_time}
    DEPENDS ${CMAKE_BINARY_DIR}/marklaunch.1.scd ${CMAKE_SOURCE_DIR}/packaging/make-manual-page.sh
    COMMENT "Writing the manual page marklaunch(1)")

# The manual page of marklaunch-status, made the same way.
configure_file(packaging/marklaunch-status.1.scd marklaunch-status.1.scd @ONLY)
set(MARKLAUNCH_STATUS_MANUAL_PAGE ${CMAKE_BINARY_DIR}/marklaunch-status.1)
add_custom_command(OUTPUT ${MARKLAUNCH_STATUS_MANUAL_PAGE}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-manual-page.sh
            ${CMAKE_BINARY_DIR}/marklaunch-status.1.scd ${MARKLAUNCH_STATUS_MANUAL_PAGE}
            ${release_time}
    DEPENDS ${CMAKE_BINARY_DIR}/marklaunch-status.1.scd
            ${CMAKE_SOURCE_DIR}/packaging/make-manual-page.sh
    COMMENT "Writing the manual page marklaunch-status(1)")

set(MARKLAUNCH_DEB ${CMAKE_BINARY_DIR}/marklaunch_${PROJECT_VERSION}_${MARKLAUNCH_DEBIAN_ARCH}.deb)
set(package_files ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
    ${debian_changelog})
# Every file in packaging/examples is installed as an example, whoever adds it.
file(GLOB package_examples CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/examples/*)
list(SORT package_examples)
set(package_completions ${CMAKE_SOURCE_DIR}/packaging/bash-completion/marklaunch
    ${CMAKE_SOURCE_DIR}/packaging/bash-completion/marklaunch-status)
# The programs, manual pages, completions and examples that the package installs.
set(package_contents $<TARGET_FILE:marklaunch> ${MARKLAUNCH_MANUAL_PAGE}
    $<TARGET_FILE:marklaunch-status> ${MARKLAUNCH_STATUS_MANUAL_PAGE} ${package_completions}
    ${package_examples})
add_custom_command(OUTPUT ${MARKLAUNCH_DEB}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-deb.sh ${MARKLAUNCH_DEB} ${MARKLAUNCH_DEBIAN_ARCH}
            ${release_time} ${package_files} ${package_contents}
    DEPENDS marklaunch ${MARKLAUNCH_MANUAL_PAGE} ${package_files} ${package_completions}
            ${package_examples}
            marklaunch-status ${MARKLAUNCH_STATUS_MANUAL_PAGE}
            ${CMAKE_SOURCE_DIR}/packaging/make-deb.sh
    COMMENT "Building the Debian package marklaunch_${PROJECT_VERSION}_${MARKLAUNCH_DEBIAN_ARCH}.deb")
add_custom_target(debian_package ALL DEPENDS ${MARKLAUNCH_DEB})
