/*
 * Loads the PostgreSQL client library at run time with dlopen and resolves every function named in
 * LL_LIBPQ_FUNCTIONS into one Functions table. library() keeps the result in a function-local
 * static, so the first caller does the loading and later callers share the same table. load()
 * reports the failure text, and pq() hands out the table, whose pointers are all null after a
 * failure.
 */
#include "Libpq.h"

#include <dlfcn.h>

namespace ll::libpq {

namespace {

struct Loaded {
    Functions functions;
    QString failure;
};

const Loaded &library()
{
    static const Loaded loaded = [] {
        Loaded out;
        // Kept open for the life of the process: connections and results outlive any caller.
        void *handle = ::dlopen(LL_LIBPQ_SONAME, RTLD_NOW | RTLD_LOCAL);
        // The table is reset to null pointers so that a partly resolved table is never used.
        const auto fail = [&out](const QString &detail) {
            out.functions = Functions();
            out.failure = QStringLiteral("The PostgreSQL client library (%1) cannot be loaded, so a database server "
                                         "cannot be used: %2. Install the package libpq5.")
                              .arg(QStringLiteral(LL_LIBPQ_SONAME), detail);
        };
        if (!handle) {
            fail(QString::fromLocal8Bit(::dlerror()));
            return out;
        }
// For each name, dlsym looks up the symbol and casts it to the type of libpq-fe.h's declaration.
// The first missing one stops the loading.
#define LL_LIBPQ_RESOLVE(name)                                                                                         \
    out.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                                  \
    if (!out.functions.name) {                                                                                         \
        fail(QStringLiteral("it has no function %1").arg(QLatin1String(#name)));                                       \
        return out;                                                                                                    \
    }
        LL_LIBPQ_FUNCTIONS(LL_LIBPQ_RESOLVE)
#undef LL_LIBPQ_RESOLVE
        return out;
    }();
    return loaded;
}

} // namespace

bool load(QString *why)
{
    const Loaded &loaded = library();
    if (why)
        *why = loaded.failure;
    return loaded.failure.isEmpty();
}

} // namespace ll::libpq

namespace ll {

const libpq::Functions &pq()
{
    return libpq::library().functions;
}

} // namespace ll
