# What an installation of the builder holds, and the release packages made
# from it with CPack:
#   Debian (native build): bin/tarvelion-builder, the applier exe in
#     share/tarvelion-builder, the publisher's guide and the man page;
#   zip (Windows build): tarvelion-builder.exe and applier.exe side by side,
#     the guide and the sample (the package files, versions 1.0 and 2.0).
# The builder finds its applier in either place without --applier.

# The version is the builder's own, the one --version prints.
file(STRINGS ${PROJECT_SOURCE_DIR}/builder/CMakeLists.txt version_line
  REGEX "TARVELION_BUILDER_VERSION=\"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" TARVELION_RELEASE_VERSION "${version_line}")

set(CPACK_PACKAGE_NAME tarvelion-builder)
set(CPACK_PACKAGE_VENDOR "Tarvelion Updater developers")
set(CPACK_PACKAGE_VERSION ${TARVELION_RELEASE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Makes self-applying update packages for Windows programs")
set(CPACK_PACKAGE_CONTACT "Tarvelion Updater developers <release@tarvelion.invalid>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tarvelion-builder)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS tarvelion-builder RUNTIME DESTINATION .)
  install(PROGRAMS $<TARGET_FILE:applier> DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/publishers-guide.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/samples/package/Update.ini
    ${PROJECT_SOURCE_DIR}/samples/package/Language.ini
    ${PROJECT_SOURCE_DIR}/samples/package/License.txt
    ${PROJECT_SOURCE_DIR}/samples/package/Guide.txt
    ${PROJECT_SOURCE_DIR}/samples/package/Readme.txt
    DESTINATION sample/package)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/program/common/
    ${PROJECT_SOURCE_DIR}/samples/program/v1/ DESTINATION sample/old)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/program/common/
    ${PROJECT_SOURCE_DIR}/samples/program/v2/ DESTINATION sample/new)
  install(PROGRAMS $<TARGET_FILE:demo_app_1_0> DESTINATION sample/old)
  install(PROGRAMS $<TARGET_FILE:demo_app_2_0> DESTINATION sample/new)
  install(FILES ${PROJECT_SOURCE_DIR}/samples/ci/release-update.sh DESTINATION sample)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  include(GNUInstallDirs)
  # The applier is a Windows exe: it comes from the cross build's tree.
  set(TARVELION_APPLIER_EXE ${PROJECT_SOURCE_DIR}/build/win/bin/applier.exe CACHE FILEPATH
    "the padded applier exe the Debian package carries")
  install(TARGETS tarvelion-builder RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TARVELION_APPLIER_EXE} DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvelion-builder
    RENAME applier.exe)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/publishers-guide.md
    ${PROJECT_SOURCE_DIR}/samples/ci/release-update.sh
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvelion-builder)

  # The man page is the builder's own --help, through help2man. A sanitized
  # tree ships nothing, and its builder's exit reports would end up in the page.
  find_program(HELP2MAN help2man)
  if(CMAKE_CXX_FLAGS MATCHES "sanitize")
    # no man page
  elseif(HELP2MAN)
    set(man_page ${CMAKE_BINARY_DIR}/man/tarvelion-builder.1)
    add_custom_command(OUTPUT ${man_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/man_commands.sh $<TARGET_FILE:tarvelion-builder>
              ${CMAKE_BINARY_DIR}/man/commands.h2m
      COMMAND ${HELP2MAN} --no-info --section=1 --include=${CMAKE_BINARY_DIR}/man/commands.h2m
              --name=${CPACK_PACKAGE_DESCRIPTION_SUMMARY} --output=${man_page}
              $<TARGET_FILE:tarvelion-builder>
      COMMAND gzip -9nf ${man_page}
      DEPENDS tarvelion-builder ${PROJECT_SOURCE_DIR}/cmake/man_commands.sh
      VERBATIM)
    add_custom_target(man_page ALL DEPENDS ${man_page}.gz)
    install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "help2man not found (tools/setup.sh installs it): no man page")
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvelion.invalid/")
  set(CPACK_PACKAGE_DESCRIPTION
    "The publisher's tool of Tarvelion Updater: lints a package's inputs, diffs the\n"
    "old and new folders of a program into patch data, and appends the package to\n"
    "the applier, a small Windows exe that updates the installed program.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
endif()

include(CPack)
