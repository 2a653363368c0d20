# SQLCipher from the system; anything older than 4.6 is refused, since older releases
# derive keys differently and cannot open our files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)

set(_ll_probe ${CMAKE_BINARY_DIR}/sqlcipher_version.c)
file(WRITE ${_ll_probe} [=[
#include <sqlite3.h>
#include <stdio.h>
static int print(void *u, int n, char **v, char **c) { (void)u; (void)n; (void)c; printf("%s", v[0]); return 0; }
int main(void) {
    sqlite3 *db;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 1;
    sqlite3_exec(db, "PRAGMA cipher_version;", print, 0, 0);
    sqlite3_close(db);
    return 0;
}
]=])
try_run(_ll_run _ll_compiled ${CMAKE_BINARY_DIR}/sqlcipher_probe ${_ll_probe}
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${SQLCIPHER_INCLUDE_DIRS}"
    LINK_LIBRARIES ${SQLCIPHER_LINK_LIBRARIES}
    RUN_OUTPUT_VARIABLE _ll_cipher_version)
string(REGEX MATCH "^[0-9]+\\.[0-9]+(\\.[0-9]+)?" _ll_cipher_number "${_ll_cipher_version}")
if(NOT _ll_compiled OR NOT _ll_cipher_number OR _ll_cipher_number VERSION_LESS 4.6)
    message(FATAL_ERROR "SQLCipher 4.6 or newer is required (found '${_ll_cipher_version}'). "
                        "Run scripts/setup.sh to install it from bookworm-backports.")
endif()
message(STATUS "SQLCipher ${_ll_cipher_version}")
# sqlite3_key() is only declared with the codec switched on.
set_property(TARGET PkgConfig::SQLCIPHER APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SQLITE_HAS_CODEC)
add_library(SqlCipher::SqlCipher ALIAS PkgConfig::SQLCIPHER)
