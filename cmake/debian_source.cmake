# debian_source(PACKAGE VERSION DEBIAN_VERSION MARKER): unpacks Debian's source
# of PACKAGE (upstream VERSION, Debian revision DEBIAN_VERSION) into the build
# tree once, from the source archive that tools/setup.sh adds; MARKER is a
# file of the source whose presence says it is unpacked already. The source
# is never committed. Sets PACKAGE_SRC_DIR in the caller.
function(debian_source package version debian_version marker)
  set(src "${CMAKE_BINARY_DIR}/_deps/${package}-${version}")
  set(${package}_SRC_DIR "${src}" PARENT_SCOPE)
  if(EXISTS "${src}/${marker}")
    return()
  endif()
  set(dl "${CMAKE_BINARY_DIR}/_deps/download")
  file(MAKE_DIRECTORY "${dl}")
  file(GLOB orig "${dl}/${package}_${version}.orig.tar.*")
  if(NOT orig)
    execute_process(COMMAND apt-get source --download-only ${package}=${debian_version}
                    WORKING_DIRECTORY "${dl}" OUTPUT_QUIET ERROR_QUIET)
    file(GLOB orig "${dl}/${package}_${version}.orig.tar.*")
    if(NOT orig)
      message(FATAL_ERROR "${package} source not found: run tools/setup.sh (it adds the deb-src entry)")
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${orig}"
                  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/_deps" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${src}/${marker}")
    message(FATAL_ERROR "could not unpack ${orig}")
  endif()
endfunction()
