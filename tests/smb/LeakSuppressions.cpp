// SPDX-License-Identifier: GPL-3.0-or-later
// libsmbclient keeps process-wide state in talloc pools that live until the process ends; under
// LeakSanitizer that is no leak of ours. Built into the tests that load the library.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libtalloc.so\nleak:libsmbclient.so\n";
}
#endif
