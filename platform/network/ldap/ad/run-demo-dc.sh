#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# run-demo-dc.sh VELMORA VELMORA-LDIF VELMORA-SHARE-SEED DESCRIPTION.json STATE-DIR INI: the demo
# school on a throwaway Samba AD DC, its project folders on the DC's share [daten], Velmora logged
# in by password over LDAPS and to the share. Root only; run inside a network and mount namespace
# of its own (./build.sh run-ad does: unshare -n -m), where the DC listens on 127.0.0.2 and its
# smbd finds its own winbindd in a private /run/samba.
set -euo pipefail
velmora=$1 ldif=$2 seed=$3 description=$4 state=$5 ini=$6
here=$(cd "$(dirname "$0")" && pwd)
realm=SCHULE.TEST base=DC=schule,DC=test address=127.0.0.2
user=${VELMORA_DEMO_USER:-bauer.Lehrer.SCHULE}
ip link set lo up
ip addr add "$address/8" dev lo
mkdir -p /run/samba
mount -t tmpfs velmora-demo /run/samba
dc=$(mktemp -d /tmp/velmora-ad.XXXXXX)
trap 'exec 3>&-; wait 2>/dev/null; rm -rf "$dc"' EXIT
samba-tool domain provision --use-rfc2307 --dns-backend=NONE --server-role=dc --realm=$realm --domain=SCHULE \
    --host-name=dc1 --adminpass='Velmora-Admin-1' --targetdir="$dc" --option="interfaces=$address" \
    --option="bind interfaces only=yes" --option="server services=ldap kdc rpc s3fs winbindd" \
    --option="disable netbios=yes" --option="smb ports=445" --option="load printers=no" \
    --option="printcap name=/dev/null" --option="disable spoolss=yes" >"$dc/provision.log" 2>&1
# The projects volume: NT ACLs in extended attributes, nothing but them deciding.
mkdir -m 0777 "$dc/daten"
chmod 0711 "$dc"
cat >>"$dc/etc/smb.conf" <<CONF

[daten]
	path = $dc/daten
	read only = no
	vfs objects = dfs_samba4 acl_xattr
	acl_xattr:ignore system acls = yes
	store dos attributes = yes
CONF
"$ldif" --ad "$description" $base 'Velmora-Demo-1' >"$dc/seed.ldif"
ldbadd -H "$dc/private/sam.ldb" "$dc/seed.ldif" >/dev/null
"$ldif" --ad --trustees "$description" $base >"$dc/trustees.tsv"
"$here/delegate-projects.sh" -H "$dc/private/sam.ldb" --grants "$dc/trustees.tsv"
# samba -i ends when this script's end of its input closes.
exec 3> >(exec samba -i -M single -s "$dc/etc/smb.conf" >"$dc/samba.log" 2>&1)
for _ in $(seq 200); do
    LDAPTLS_REQCERT=allow ldapsearch -x -H "ldaps://$address" -D "Administrator@schule.test" -w Velmora-Admin-1 \
        -b $base -s base dn >/dev/null 2>&1 && (: </dev/tcp/$address/445) 2>/dev/null && break
    sleep 0.1
done
admin() { PASSWD=Velmora-Admin-1 "$@" -U 'SCHULE\Administrator'; }
# The share's root as a school sets it up: administrators and SYSTEM full control, every account
# lists it, a folder's maker controls it; smbd answers before its winbindd maps accounts.
for try in $(seq 300); do
    out=$(admin smbcacls "//$address/daten" / --set "REVISION:1,OWNER:S-1-5-32-544,GROUP:S-1-5-32-544,\
ACL:S-1-5-32-544:ALLOWED/OI|CI/FULL,ACL:S-1-5-18:ALLOWED/OI|CI/FULL,ACL:S-1-3-0:ALLOWED/OI|CI|IO/FULL,\
ACL:S-1-5-11:ALLOWED/0/0x001200af" 2>&1) && break
    ((try < 300)) || { echo "smbcacls: $out" >&2; exit 1; }
    sleep 0.1
done
mkdir -p "$state"
[[ -f $state/Velmora.ini ]] || cp "$ini" "$state/Velmora.ini"
client() {
    cat <<JSON
{
    "directory": "ldap",
    "fileServer": "smb",
    "ldap": {
        "profile": "ad",
        "uri": "ldaps://$address",
        "base": "$base",
        "tree": "$(sed -n 's/^ *"tree": *"\([^"]*\)".*/\1/p' "$description" | head -n 1)",
        "bind": "simple",
        "user": "$1"
    },
    "smb": {"volumes": {"\\\\\\\\SRV1\\\\DATA": "smb://$address/daten"}}
}
JSON
}
# The project folders of the description made on the share by the domain's administrator (who
# may give each to its teacher); teachers then list the projects folder and make theirs in it.
client "Administrator@${realm,,}" >"$dc/seed-client.json"
echo Velmora-Admin-1 | LDAPTLS_REQCERT=allow "$seed" "$description" "$dc/seed-client.json" 2>"$dc/seed.log" ||
    { cat "$dc/seed.log" >&2; exit 1; }
admin smbcacls "//$address/daten" /Projekte --add "ACL:S-1-5-11:ALLOWED/0/0x001200af" >/dev/null
client "$user" >"$state/velmora-client.json"
echo "Samba AD DC on ldaps://$address ($realm), projects on smb://$address/daten;" \
    "log in as $user with the password Velmora-Demo-1"
# The DC's certificate is Samba's self-signed one: accepted for this throwaway demo only. No
# Kerberos ticket of the caller's: the password logs in to the share as to the directory.
LDAPTLS_REQCERT=allow KRB5CCNAME=FILE:$dc/no-ticket VELMORA_CLIENT_CONFIG=$state/velmora-client.json \
    "$velmora" "$state/Velmora.ini"
