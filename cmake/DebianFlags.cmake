# Debian's hardening flags, as dpkg-buildflags gives them with every
# hardening feature on: fortified functions, the stack protector, format
# checks, a read-only relocation table resolved at start (relro, now).
# The optimisation and debug flags stay the build type's, and the path
# mapping goes (it would name the folder cmake was run from). Optimised
# builds only: fortification needs the optimiser, and the sanitizers
# and the fuzzers bring checks of their own. Off with
# -DOTVETOMER_HARDENING=OFF, and where dpkg-buildflags is missing.
find_program(OTVETOMER_DPKG_BUILDFLAGS dpkg-buildflags)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT OTVETOMER_SANITIZE
   AND NOT OTVETOMER_BUILD_FUZZ AND OTVETOMER_DPKG_BUILDFLAGS)
  set(hardening_default ON)
else()
  set(hardening_default OFF)
endif()
option(OTVETOMER_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ${hardening_default})

if(OTVETOMER_HARDENING)
  if(NOT OTVETOMER_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "OTVETOMER_HARDENING needs dpkg-buildflags (package dpkg-dev)")
  endif()
  foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${OTVETOMER_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g|-O.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
    if(kind STREQUAL LDFLAGS)
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
