# ll_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [POSTGRES])
# Builds one Qt Test and registers it with CTest on the offscreen platform, with its own
# settings and data folders so tests never touch the user's. With POSTGRES it is registered
# a second time as <name>_pg (label `postgres`), run against the private test server that
# the postgres_server fixture starts.
set(LL_PG_TEST_DIR "" CACHE STRING "Folder of the private test database server (default: one under /tmp per build)")
if(NOT LL_PG_TEST_DIR)
    string(MD5 ll_build_hash "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${ll_build_hash}" 0 12 ll_build_hash)
    # A short path: the server's socket lives in it.
    set(LL_PG_TEST_DIR "/tmp/ll-pg-${ll_build_hash}")
endif()
set(LL_PG_TEST_ADDRESS "postgresql:///postgres?host=${LL_PG_TEST_DIR}&user=ledgerline")

function(ll_add_postgres_fixture)
    add_test(NAME postgres_server_start
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-test-server.sh start ${LL_PG_TEST_DIR})
    add_test(NAME postgres_server_stop
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-test-server.sh stop ${LL_PG_TEST_DIR})
    set_tests_properties(postgres_server_start PROPERTIES FIXTURES_SETUP postgres_server LABELS postgres)
    set_tests_properties(postgres_server_stop PROPERTIES FIXTURES_CLEANUP postgres_server LABELS postgres)
endfunction()

function(ll_add_test name)
    cmake_parse_arguments(ARG "POSTGRES" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set(home ${CMAKE_BINARY_DIR}/testhome/${name})
    # No session bus of the user's: a keyring is only ever the private one a test starts.
    set(environment "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;LC_ALL=C.UTF-8;DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-session-bus")
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT 600
        ENVIRONMENT "${environment}")
    if(ARG_POSTGRES)
        set(home ${CMAKE_BINARY_DIR}/testhome/${name}_pg)
        add_test(NAME ${name}_pg COMMAND ${name})
        set_tests_properties(${name}_pg PROPERTIES
            LABELS "${ARG_LABELS};postgres"
            TIMEOUT 600
            FIXTURES_REQUIRED postgres_server
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;LC_ALL=C.UTF-8;DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-session-bus;LL_TEST_SERVER=${LL_PG_TEST_ADDRESS}")
    endif()
endfunction()
