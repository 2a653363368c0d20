# The client library of the workgroup database server.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
add_library(Libpq::Libpq ALIAS PkgConfig::LIBPQ)
