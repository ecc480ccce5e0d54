# Carries vehicles/vehicle_catalog.json into the service as one text the catalogue parses at start.
file(READ "${IN}" text)
string(FIND "${text}" ")velmoracatalog\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "vehicle_catalog.json holds the raw string's closing mark")
endif()
file(WRITE "${OUT}" "// Generated from vehicles/vehicle_catalog.json; edit that file instead.\nnamespace velmora::service {\nextern const char kVehicleCatalogJson[];\nconst char kVehicleCatalogJson[] = R\"velmoracatalog(${text})velmoracatalog\";\n}  // namespace velmora::service\n")
