#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# run-demo-dc.sh VELMORA VELMORA-LDIF DESCRIPTION.json STATE-DIR INI: the demo school on a throwaway
# Samba AD DC, Velmora logged in by password over LDAPS. Root only; run inside a network namespace
# of its own (./build.sh run-ad does: unshare -n), where the DC listens on 127.0.0.2.
set -euo pipefail
velmora=$1 ldif=$2 description=$3 state=$4 ini=$5
here=$(cd "$(dirname "$0")" && pwd)
realm=SCHULE.TEST base=DC=schule,DC=test address=127.0.0.2
user=${VELMORA_DEMO_USER:-bauer.Lehrer.SCHULE}
ip link set lo up
ip addr add "$address/8" dev lo
dc=$(mktemp -d /tmp/velmora-ad.XXXXXX)
trap 'exec 3>&-; wait 2>/dev/null; rm -rf "$dc"' EXIT
samba-tool domain provision --use-rfc2307 --dns-backend=NONE --server-role=dc --realm=$realm --domain=SCHULE \
    --host-name=dc1 --adminpass='Velmora-Admin-1' --targetdir="$dc" --option="interfaces=$address" \
    --option="bind interfaces only=yes" --option="server services=ldap kdc" >"$dc/provision.log" 2>&1
"$ldif" --ad "$description" $base 'Velmora-Demo-1' >"$dc/seed.ldif"
ldbadd -H "$dc/private/sam.ldb" "$dc/seed.ldif" >/dev/null
"$ldif" --ad --trustees "$description" $base >"$dc/trustees.tsv"
"$here/delegate-projects.sh" -H "$dc/private/sam.ldb" --grants "$dc/trustees.tsv"
# samba -i ends when this script's end of its input closes.
exec 3> >(exec samba -i -M single -s "$dc/etc/smb.conf" >"$dc/samba.log" 2>&1)
for _ in $(seq 200); do
    LDAPTLS_REQCERT=allow ldapsearch -x -H "ldaps://$address" -D "Administrator@schule.test" -w Velmora-Admin-1 \
        -b $base -s base dn >/dev/null 2>&1 && break
    sleep 0.1
done
mkdir -p "$state"
[[ -f $state/Velmora.ini ]] || cp "$ini" "$state/Velmora.ini"
cat >"$state/velmora-client.json" <<JSON
{
    "directory": "ldap",
    "ldap": {
        "profile": "ad",
        "uri": "ldaps://$address",
        "base": "$base",
        "tree": "$(sed -n 's/^ *"tree": *"\([^"]*\)".*/\1/p' "$description" | head -n 1)",
        "bind": "simple",
        "user": "$user"
    },
    "database": "network.sqlite",
    "volumes": "volumes",
    "seed": "$description"
}
JSON
echo "Samba AD DC on ldaps://$address ($realm); log in as $user with the password Velmora-Demo-1"
# The DC's certificate is Samba's self-signed one: accepted for this throwaway demo only.
LDAPTLS_REQCERT=allow VELMORA_CLIENT_CONFIG=$state/velmora-client.json "$velmora" "$state/Velmora.ini"
