# Installing the three programs and the sample image generator with their manual
# pages, and the Debian package.
#
#   cmake --install build --prefix /opt/kobrax   -> bin/, share/man/man1/,
#                                                    share/bash-completion/completions/ and
#                                                    share/ansible/collections/
#   make package                                  -> build/kobrax-node-tools_<version>_<arch>.deb
#
# Only the programs, the sample image generator (kobrax-mkimage, so that a sysop
# without a node image at hand has one to try the editor on), their manual pages,
# confnodo's bash completion and the Ansible collection are installed: tests, the other tools and benchmarks are
# for the developers and get no install rules.
include(GNUInstallDirs)

# Installing and packaging take what has been built: the end-to-end test of the
# package runs cpack after the build and must not start a build of its own.
# (`make package` builds first.)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KOBRAX_INSTALL_COMPONENT programs)

# Manual pages and the package's changelog are installed compressed, as Debian does it
# (gzip -9n: no name or time stamp in the file, so the package comes out the same on
# every build). Sets OUT to the file to install: SOURCE.gz in DIR, or SOURCE itself
# where there is no gzip.
find_program(KOBRAX_GZIP gzip)
function(kobrax_compressed source dir out)
  get_filename_component(name ${source} NAME)
  if(NOT KOBRAX_GZIP)
    set(${out} ${source} PARENT_SCOPE)
    return()
  endif()
  add_custom_command(
    OUTPUT ${dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
    COMMAND ${KOBRAX_GZIP} -9nf ${dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${out} ${dir}/${name}.gz PARENT_SCOPE)
endfunction()

# Manual pages are configured with the one version and year of the tool set. A page
# is named after the program as installed (the target mkimage is kobrax-mkimage).
set(man_dir ${CMAKE_BINARY_DIR}/man)
set(man_pages)
foreach(program confnodo prepcar sfidar mkimage)
  set(installed ${program})
  if(TARGET ${program})
    get_target_property(output_name ${program} OUTPUT_NAME)
    if(output_name)
      set(installed ${output_name})
    endif()
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/man/${installed}.1.in ${man_dir}/${installed}.1 @ONLY)
  kobrax_compressed(${man_dir}/${installed}.1 ${man_dir}/gz page)
  list(APPEND man_pages ${page})

  # A program whose sources are not there yet has no target: it is left out,
  # and its page with it.
  if(TARGET ${program})
    install(TARGETS ${program}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${KOBRAX_INSTALL_COMPONENT})
    install(FILES ${page}
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${KOBRAX_INSTALL_COMPONENT})
  endif()
endforeach()
add_custom_target(manpages ALL DEPENDS ${man_pages})

# CONFNODO's bash completion, with the setting names the program itself knows (told
# by tools/settingnames), in bash-completion's folder.
if(TARGET confnodo)
  set(KOBRAX_COMPLETION ${CMAKE_BINARY_DIR}/completion/confnodo)
  set(template ${CMAKE_SOURCE_DIR}/packaging/confnodo.bash-completion.in)
  add_custom_command(
    OUTPUT ${KOBRAX_COMPLETION}
    COMMAND ${CMAKE_COMMAND} -DNAMES=$<TARGET_FILE:settingnames> -DTEMPLATE=${template}
            -DOUTPUT=${KOBRAX_COMPLETION} -P ${CMAKE_SOURCE_DIR}/cmake/completion.cmake
    DEPENDS settingnames ${template} ${CMAKE_SOURCE_DIR}/cmake/completion.cmake
    COMMENT "Writing the bash completion of confnodo"
    VERBATIM)
  add_custom_target(completion ALL DEPENDS ${KOBRAX_COMPLETION})
  install(FILES ${KOBRAX_COMPLETION}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          COMPONENT ${KOBRAX_INSTALL_COMPONENT})
endif()

# The Ansible collection kobrax.node (packaging/ansible/), in the folder of the system's
# collections under the prefix: /usr/share/ansible/collections from the package, where
# Ansible looks by itself.
set(KOBRAX_COLLECTION_SOURCE ${CMAKE_SOURCE_DIR}/packaging/ansible/ansible_collections/kobrax/node)
install(DIRECTORY ${KOBRAX_COLLECTION_SOURCE}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/ansible/collections/ansible_collections/kobrax
        COMPONENT ${KOBRAX_INSTALL_COMPONENT}
        PATTERN __pycache__ EXCLUDE)

# What Debian asks of every package beside the programs: the copyright file (in the
# machine-readable format) and the changelog, both kept in packaging/. They go into
# the package only; `cmake --install` leaves them out.
set(KOBRAX_DEBIAN_COMPONENT debian-docs)
set(KOBRAX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kobrax-node-tools)
kobrax_compressed(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging changelog)
add_custom_target(debian_docs ALL DEPENDS ${changelog})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog}
        DESTINATION ${KOBRAX_DOC_DIR}
        COMPONENT ${KOBRAX_DEBIAN_COMPONENT}
        EXCLUDE_FROM_ALL)
# What the package tells lintian, with the reasons: the collection's modules name the
# interpreter Ansible puts the managed host's in place of; and where confnodo carries
# ncurses linked in (see the top CMakeLists.txt), that.
set(overrides ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides.ansible)
if(TARGET confnodo AND KOBRAX_NCURSES_LINKED_IN)
  list(PREPEND overrides ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides)
endif()
set(overrides_text "")
foreach(part ${overrides})
  file(READ ${part} piece)
  string(APPEND overrides_text "${piece}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${overrides})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/lintian-overrides CONTENT "${overrides_text}" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME kobrax-node-tools
        COMPONENT ${KOBRAX_DEBIAN_COMPONENT}
        EXCLUDE_FROM_ALL)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kobrax-node-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KOBRAX node tools")
set(CPACK_PACKAGE_CONTACT "KOBRAX node tools maintainers <sysop@kobrax.invalid>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sysop tools of a KOBRAX packet-radio node")
set(CPACK_PACKAGE_DESCRIPTION
"The tool set of the sysop of a KOBRAX packet-radio node. confnodo is a
full-screen editor of the configuration block inside the node image
VRKNODE1.IMG: call sign, alias, key digits, CPU speed, the four ports and the
transparent call signs of a KISS port. prepcar turns a node image into its
upload file. sfidar answers the node's password challenge from the key in
PWD.TXT. kobrax-mkimage writes a sample node image to try them on. The Ansible
collection kobrax.node sets node images and makes their upload files from
playbooks.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The programs, the generator and the manual pages, and the Debian files; nothing else goes into the package.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};${KOBRAX_INSTALL_COMPONENT};/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};${KOBRAX_DEBIAN_COMPONENT};/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ansible-core)  # for the collection kobrax.node
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
find_program(KOBRAX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KOBRAX_DPKG_SHLIBDEPS)
  # The dependencies come from the libraries the programs really load (libc6, libacl1 for
  # PREPCAR; the C++ and ncurses runtimes where they are not linked in), with the versions they need.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (package dpkg-dev): the package gets fixed dependencies")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libacl1 (>= 2.2.23)")
  if(NOT KOBRAX_STATIC_RUNTIME OR KOBRAX_SANITIZE)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
  endif()
  if(TARGET confnodo AND NOT KOBRAX_NCURSES_LINKED_IN)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libncursesw6 (>= 6), libtinfo6 (>= 6)")
  endif()
endif()

include(CPack)
