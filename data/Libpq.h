#pragma once

// The PostgreSQL client library, opened the first time a server address is read rather than
// when the program starts: with what it brings in (Kerberos, LDAP, TLS) it would cost a file's
// user a third of the start-up for a server that user never sees.

#include <libpq-fe.h>

#include <QString>

namespace ll::libpq {

#define LL_LIBPQ_FUNCTIONS(X)                                                                                          \
    X(PQbackendPID) X(PQcancel) X(PQclear) X(PQcmdTuples) X(PQconndefaults) X(PQconnectdbParams)                       \
    X(PQconnectionNeedsPassword) X(PQconnectionUsedPassword) X(PQconninfo) X(PQconninfoFree) X(PQconninfoParse)        \
    X(PQconsumeInput) X(PQerrorMessage) X(PQfinish) X(PQfname) X(PQfnumber) X(PQfreeCancel) X(PQfreemem) X(PQftable)   \
    X(PQftype) X(PQgetCancel) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQhost) X(PQisBusy)         \
    X(PQnfields) X(PQnparams) X(PQntuples) X(PQparamtype) X(PQpingParams) X(PQresultErrorField)                        \
    X(PQresultErrorMessage) X(PQresultStatus) X(PQsendDescribePrepared) X(PQsendPrepare) X(PQsendQuery)                \
    X(PQsendQueryParams) X(PQsendQueryPrepared) X(PQsetClientEncoding) X(PQsetNoticeProcessor)                         \
    X(PQsetNoticeReceiver) X(PQsocket) X(PQsslInUse) X(PQstatus) X(PQtransactionStatus)

struct Functions {
#define LL_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
    LL_LIBPQ_FUNCTIONS(LL_LIBPQ_POINTER)
#undef LL_LIBPQ_POINTER
};

// Opens the library once per process; false, with the reason for the user, when it cannot be.
bool load(QString *why = nullptr);

} // namespace ll::libpq

namespace ll {

// The library's functions. Every caller works on an address that load() has read or on a
// connection made through it, so the library is open.
const libpq::Functions &pq();

} // namespace ll
