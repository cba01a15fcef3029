# Install-time part of cmake/install.cmake for dist/: the scheduled runs.
# The files name the installed program, script and settings by absolute
# path, so they are configured here, for the prefix actually installed to
# (`cmake --install --prefix P` included); DESTDIR is honoured by
# file(INSTALL). Expects TALLOWMERE_DIST_SOURCE, TALLOWMERE_DIST_BINARY,
# TALLOWMERE_BINDIR, TALLOWMERE_LIBEXECDIR, TALLOWMERE_SYSCONFDIR,
# TALLOWMERE_DATADIR and TALLOWMERE_SYSTEMD_UNIT_DIR (set by install.cmake).

# A directory of the installation as an absolute path: relative ones lie
# under the prefix; the configuration directory of the prefix /usr is /etc,
# as GNUInstallDirs has it.
function(tallowmere_install_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  elseif(dir STREQUAL "etc" AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(${out} "/etc" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

tallowmere_install_path(bindir "${TALLOWMERE_BINDIR}")
tallowmere_install_path(libexecdir "${TALLOWMERE_LIBEXECDIR}/tallowmere")
tallowmere_install_path(sysconfdir "${TALLOWMERE_SYSCONFDIR}")
tallowmere_install_path(examplesdir "${TALLOWMERE_DATADIR}/tallowmere/examples")
tallowmere_install_path(unitdir "${TALLOWMERE_SYSTEMD_UNIT_DIR}")

set(TALLOWMERE_PROGRAM "${bindir}/tallowmere")
set(TALLOWMERE_SCHEDULED "${libexecdir}/tallowmere-scheduled")
set(TALLOWMERE_DEFAULTS "${sysconfdir}/default/tallowmere")
set(TALLOWMERE_REPORTS_DIR "${sysconfdir}/tallowmere/reports.d")

set(out "${TALLOWMERE_DIST_BINARY}")
foreach(name tallowmere-daily.service tallowmere-purge.service)
  configure_file("${TALLOWMERE_DIST_SOURCE}/systemd/${name}.in" "${out}/systemd/${name}" @ONLY)
endforeach()
foreach(name tallowmere-daily.timer tallowmere-purge.timer)
  configure_file("${TALLOWMERE_DIST_SOURCE}/systemd/${name}" "${out}/systemd/${name}" COPYONLY)
endforeach()
configure_file("${TALLOWMERE_DIST_SOURCE}/tallowmere-scheduled.in" "${out}/tallowmere-scheduled" @ONLY)
configure_file("${TALLOWMERE_DIST_SOURCE}/default-tallowmere.in" "${out}/default/tallowmere" @ONLY)
configure_file("${TALLOWMERE_DIST_SOURCE}/cron.d-tallowmere.in" "${out}/cron.d-tallowmere" @ONLY)

file(INSTALL "${out}/systemd/" DESTINATION "${unitdir}")
file(INSTALL "${out}/tallowmere-scheduled" DESTINATION "${libexecdir}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL "${out}/cron.d-tallowmere" DESTINATION "${examplesdir}")
file(INSTALL "${out}/default/tallowmere" DESTINATION "${examplesdir}" RENAME default-tallowmere)
# The settings file and the reports directory are the administrator's once
# installed: an existing settings file is left as it is.
if(NOT EXISTS "$ENV{DESTDIR}${TALLOWMERE_DEFAULTS}")
  file(INSTALL "${out}/default/tallowmere" DESTINATION "${sysconfdir}/default")
endif()
file(INSTALL "${TALLOWMERE_DIST_SOURCE}/reports.d" DESTINATION "${sysconfdir}/tallowmere")
