#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Delegates the projects container of a Samba AD school to its teachers, as a school's admin would:
#
#   delegate-projects.sh -H URL [-U USER%PASSWORD] --grant CONTAINER TRUSTEE LETTERS ... [--grants FILE]
#
# URL is the domain's database (/var/lib/samba/private/sam.ldb, as root, the DC stopped or running)
# or ldaps://dc.schule.example with -U of a domain admin. TRUSTEE is a DN or sAMAccountName of a
# user or group. LETTERS as for the directory's entry rights:
#   S  full control of the container and everything below it
#   C  create groups in the container; the creator manages what she made (inherited CREATOR OWNER)
#   D  delete any group in the container
#   W  write every group in the container
# Every container given C also lets each group's manager (managedBy) write and delete that group
# and hand it on: an ACE for the manager on each such group with the creator's rights, as "Manager
# can update membership list" does for the members. Velmora adds it itself when it changes a manager.
# --grants FILE reads one "CONTAINER<TAB>TRUSTEE<TAB>LETTERS" per line (velmora-ldif --ad --trustees).
# Run again after managers changed outside Velmora; ACEs already present are not doubled.
exec /usr/bin/python3 - "$@" <<'PYTHON'
import optparse
import sys

import samba.getopt as options
from samba import ldb
from samba.auth import system_session
from samba.dcerpc import security
from samba.ndr import ndr_unpack
from samba.samdb import SamDB
from samba.sd_utils import SDUtils

GROUP = "bf967a9c-0de6-11d0-a285-00aa003049e2"  # schemaIDGUID of class group

parser = optparse.OptionParser("delegate-projects.sh -H URL [--grant CONTAINER TRUSTEE LETTERS]... [--grants FILE]")
sambaopts = options.SambaOptions(parser)
credopts = options.CredentialsOptions(parser)
parser.add_option_group(sambaopts)
parser.add_option_group(credopts)
parser.add_option("-H", "--URL", dest="url")
parser.add_option("--grant", nargs=3, action="append", default=[])
parser.add_option("--grants", action="append", default=[])
opts, args = parser.parse_args(sys.argv[1:])
if not opts.url or args:
    parser.error("-H URL is required")
grants = [tuple(g) for g in opts.grant]
for path in opts.grants:
    with open(path, encoding="utf-8") as f:
        grants += [tuple(line.rstrip("\n").split("\t")) for line in f if line.strip()]

lp = sambaopts.get_loadparm()
creds = credopts.get_credentials(lp) if opts.url.startswith("ldap") else None
samdb = SamDB(url=opts.url, session_info=system_session(), credentials=creds, lp=lp)
sd_utils = SDUtils(samdb)


def sid_of(trustee):
    if "=" in trustee:
        res = samdb.search(base=trustee, scope=ldb.SCOPE_BASE, attrs=["objectSid"])
    else:
        res = samdb.search(base=samdb.domain_dn(), scope=ldb.SCOPE_SUBTREE,
                           expression="(sAMAccountName=%s)" % ldb.binary_encode(trustee), attrs=["objectSid"])
    if len(res) != 1:
        sys.exit("delegate-projects.sh: %s names no account" % trustee)
    return str(ndr_unpack(security.dom_sid, res[0]["objectSid"][0]))


def add(dn, ace):
    # SDUtils compares ACE texts, so a second run adds nothing.
    sd_utils.dacl_add_ace(dn, ace)


for container, trustee, letters in grants:
    sid = sid_of(trustee)
    letters = letters.upper()
    if "S" in letters:
        add(container, "(A;CI;GA;;;%s)" % sid)
    if "C" in letters:
        add(container, "(OA;;CC;%s;;%s)" % (GROUP, sid))
        add(container, "(OA;CIIO;RPWPCRSDDTRCWD;;%s;CO)" % GROUP)
        for group in samdb.search(base=container, scope=ldb.SCOPE_ONELEVEL,
                                  expression="(&(objectClass=group)(managedBy=*))", attrs=["managedBy"]):
            add(str(group.dn), "(A;;RPWPCRSDDTRCWD;;;%s)" % sid_of(str(group["managedBy"][0])))
    if "D" in letters:
        add(container, "(OA;;DC;%s;;%s)" % (GROUP, sid))
    if "W" in letters:
        add(container, "(OA;CIIO;WP;;%s;%s)" % (GROUP, sid))
PYTHON
