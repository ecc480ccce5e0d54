# Two Debian packages from one build: `velmora`, the desktop program a workshop installs on each
# computer, and `velmora-service`, the Workshop API with its systemd units, installed once per
# shop or per server. Each carries its own -dbgsym package of debug symbols.
set(CPACK_PACKAGE_VENDOR "Kavento")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kavento <destek@kavento.app>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Dependencies are read from the binaries themselves, the web view module included, so each
# package names the runtime it was built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib/velmora)
# The packages ship stripped binaries; CPack strips them itself for the symbols packages, so
# stripping them first as well would leave those packages nothing to hold.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

set(CPACK_COMPONENTS_ALL)
if(VELMORA_WITH_DESKTOP)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
if(VELMORA_WITH_SERVICE)
  list(APPEND CPACK_COMPONENTS_ALL service)
endif()

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME velmora)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "Velmora — Kavento: oto servis masaüstü programı")
set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME velmora-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
  "Velmora Workshop API: the service the desktop programs of a workshop or a chain talk to")
# systemd learns of new or changed units; enabling one stays the operator's choice.
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/deploy/debian/postinst)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
