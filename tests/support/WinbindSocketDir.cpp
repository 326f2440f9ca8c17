// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the test DC's samba: libwbclient takes the winbindd socket folder from
// SELFTEST_WINBINDD_SOCKET_DIR only where it finds this function (Samba's own test wrappers), else
// the machine's /run/samba/winbindd. So smbd reaches the winbindd of its own DC, and two DCs side
// by side never share a socket.
extern "C" __attribute__((visibility("default"))) bool nss_wrapper_enabled()
{
    return true;
}
