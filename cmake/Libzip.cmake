# Excel workbooks are zip archives; their parts are read through libzip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(Libzip::Libzip ALIAS PkgConfig::LIBZIP)
