// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a velmora-cli run (LD_PRELOAD) to count the requests it sends to the directory
// server, which a separate process cannot read from the backend's own counters. At exit the
// count goes to the file named by VELMORA_LDAP_REQUEST_COUNT: searches (one per page), adds,
// modifies, deletes and binds, as the in-process benchmarks add them up.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <ldap.h>

namespace {

std::atomic<long> g_requests {0};

template <class F> F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct TReport
{
    ~TReport()
    {
        const char* path = std::getenv("VELMORA_LDAP_REQUEST_COUNT");
        if (!path)
            return;
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%ld\n", g_requests.load());
            std::fclose(f);
        }
    }
} g_report;

} // namespace

extern "C" {

int ldap_search_ext_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs, int attrsonly,
                      LDAPControl** serverctrls, LDAPControl** clientctrls, struct timeval* timeout, int sizelimit,
                      LDAPMessage** res)
{
    ++g_requests;
    static const auto next = Next<decltype(&ldap_search_ext_s)>("ldap_search_ext_s");
    return next(ld, base, scope, filter, attrs, attrsonly, serverctrls, clientctrls, timeout, sizelimit, res);
}

int ldap_add_ext_s(LDAP* ld, const char* dn, LDAPMod** attrs, LDAPControl** serverctrls, LDAPControl** clientctrls)
{
    ++g_requests;
    static const auto next = Next<decltype(&ldap_add_ext_s)>("ldap_add_ext_s");
    return next(ld, dn, attrs, serverctrls, clientctrls);
}

int ldap_modify_ext_s(LDAP* ld, const char* dn, LDAPMod** mods, LDAPControl** serverctrls, LDAPControl** clientctrls)
{
    ++g_requests;
    static const auto next = Next<decltype(&ldap_modify_ext_s)>("ldap_modify_ext_s");
    return next(ld, dn, mods, serverctrls, clientctrls);
}

int ldap_delete_ext_s(LDAP* ld, const char* dn, LDAPControl** serverctrls, LDAPControl** clientctrls)
{
    ++g_requests;
    static const auto next = Next<decltype(&ldap_delete_ext_s)>("ldap_delete_ext_s");
    return next(ld, dn, serverctrls, clientctrls);
}

int ldap_sasl_bind_s(LDAP* ld, const char* dn, const char* mechanism, struct berval* cred, LDAPControl** serverctrls,
                     LDAPControl** clientctrls, struct berval** servercredp)
{
    ++g_requests;
    static const auto next = Next<decltype(&ldap_sasl_bind_s)>("ldap_sasl_bind_s");
    return next(ld, dn, mechanism, cred, serverctrls, clientctrls, servercredp);
}

} // extern "C"
