# The client library of the workgroup database server. The programs open it when a server
# address is first read (data/Libpq.cpp), by the file name its loader knows it by; only the
# tests, which reach their server directly, link it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
add_library(Libpq::Libpq ALIAS PkgConfig::LIBPQ)
find_library(LL_LIBPQ_FILE pq HINTS ${LIBPQ_LIBRARY_DIRS} REQUIRED)
execute_process(COMMAND objdump -p ${LL_LIBPQ_FILE} OUTPUT_VARIABLE LL_LIBPQ_HEADERS COMMAND_ERROR_IS_FATAL ANY)
if(NOT LL_LIBPQ_HEADERS MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "${LL_LIBPQ_FILE} names no SONAME")
endif()
set(LL_LIBPQ_SONAME ${CMAKE_MATCH_1})
add_library(Libpq::Headers INTERFACE IMPORTED)
target_include_directories(Libpq::Headers INTERFACE ${LIBPQ_INCLUDE_DIRS})
target_compile_definitions(Libpq::Headers INTERFACE LL_LIBPQ_SONAME="${LL_LIBPQ_SONAME}")
target_link_libraries(Libpq::Headers INTERFACE ${CMAKE_DL_LIBS})
