# slapd-lib.sh: a small school directory in a slapd of its own on loopback,
# for the directory checks (tests/squid/directory.sh) and bench-directory.sh.
#
#   slapd_prepare DIR   writes DIR/slapd.conf (memberof overlay, an mdb
#                       database under DIR/db); needs free_port (squid-lib.sh)
#                       or python3
#   slapd_start         starts it on a free port (another one when the port
#                       was taken meanwhile), waits until it answers; the
#                       first time loads the tree. Sets slapd_port, slapd_uri,
#                       slapd_pid. Starts again on the same port after slapd_stop.
#   slapd_stop          stops it by process id
#   slapd_modify LDIF   applies an LDIF of changes as the directory's admin
#
# With slapd_tls=yes before slapd_prepare, DIR/ca.pem signs a certificate for
# 127.0.0.1 (openssl), and slapd also listens with TLS from the start on
# slapd_tls_port (slapd_tls_uri, ldaps://) and offers StartTLS on the other.
#
# The tree, under dc=school,dc=example: people tom (teacher), pia (pupil), bo
# (both), nils (no group), rex (teacher), sam (in the posixGroup staff by
# memberUid), una and vic (pupils), liv (in the groupOfUniqueNames
# librarians); groupOfNames teachers and pupils;
# cn=proxy,ou=services with the password proxy-pw. Anonymous users may only
# bind. Every person's password is NAME-pw.
slapd_base="dc=school,dc=example"
slapd_admin="cn=admin,$slapd_base"
slapd_pid=""; slapd_port=""; slapd_loaded=""; slapd_tls=${slapd_tls:-}; slapd_tls_port=""

slapd_prepare() {
    slapd_dir=$1
    mkdir -p "$slapd_dir/db"
    cat >"$slapd_dir/slapd.conf" <<CONF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/nis.schema
include /etc/ldap/schema/inetorgperson.schema
modulepath /usr/lib/ldap
moduleload back_mdb
moduleload memberof
pidfile $slapd_dir/slapd.pid
argsfile $slapd_dir/slapd.args
access to attrs=userPassword by anonymous auth by self read by * none
access to * by users read by * none
database mdb
maxsize 16777216
suffix "$slapd_base"
rootdn "$slapd_admin"
rootpw admin-pw
directory $slapd_dir/db
overlay memberof
CONF
    [ "$slapd_tls" = yes ] || return 0
    (
        cd "$slapd_dir" &&
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=zype-test-ca -keyout ca.key -out ca.pem &&
        openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr &&
        printf 'subjectAltName = IP:127.0.0.1\n' >server.ext &&
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile server.ext -out server.pem &&
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout other.key -out other-ca.pem
    ) >"$slapd_dir/tls.log" 2>&1 || { echo "FAIL: test certificates: $(tail -3 "$slapd_dir/tls.log")"; return 1; }
    # Global settings go before the database.
    sed -i "/^access to attrs/i TLSCACertificateFile $slapd_dir/ca.pem\\nTLSCertificateFile $slapd_dir/server.pem\\nTLSCertificateKeyFile $slapd_dir/server.key" \
        "$slapd_dir/slapd.conf"
}

slapd_port_free() {
    if command -v free_port >/dev/null 2>&1; then free_port; else
        python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
    fi
}

slapd_start() {
    attempts=0
    while :; do
        [ -n "$slapd_port" ] || slapd_port=$(slapd_port_free)
        slapd_uri="ldap://127.0.0.1:$slapd_port"
        urls="$slapd_uri/"
        if [ "$slapd_tls" = yes ]; then
            [ -n "$slapd_tls_port" ] || slapd_tls_port=$(slapd_port_free)
            slapd_tls_uri="ldaps://127.0.0.1:$slapd_tls_port"
            urls="$urls $slapd_tls_uri/"
        fi
        slapd -d 0 -h "$urls" -f "$slapd_dir/slapd.conf" >>"$slapd_dir/slapd.log" 2>&1 &
        slapd_pid=$!
        tries=0
        while ! ldapsearch -x -H "$slapd_uri" -b "" -s base -LLL namingContexts >/dev/null 2>&1; do
            tries=$((tries + 1))
            if ! kill -0 "$slapd_pid" 2>/dev/null || [ $tries -gt 100 ]; then break; fi
            sleep 0.1
        done
        if kill -0 "$slapd_pid" 2>/dev/null && [ $tries -le 100 ]; then break; fi
        kill "$slapd_pid" 2>/dev/null; wait "$slapd_pid" 2>/dev/null
        attempts=$((attempts + 1))
        [ $attempts -lt 5 ] || { echo "FAIL: slapd does not start; $slapd_dir/slapd.log:"; tail -5 "$slapd_dir/slapd.log"; return 1; }
        # The port was taken meanwhile: another one, unless the tree lives on this one.
        [ -n "$slapd_loaded" ] || { slapd_port=""; slapd_tls_port=""; }
        sleep 0.5
    done
    [ -n "$slapd_loaded" ] && return 0
    slapd_tree >"$slapd_dir/tree.ldif"
    ldapadd -x -H "$slapd_uri" -D "$slapd_admin" -w admin-pw -f "$slapd_dir/tree.ldif" >"$slapd_dir/load.log" 2>&1 ||
        { echo "FAIL: the tree does not load:"; tail -5 "$slapd_dir/load.log"; return 1; }
    slapd_loaded=yes
}

slapd_stop() {
    [ -n "$slapd_pid" ] && kill -CONT "$slapd_pid" 2>/dev/null && kill "$slapd_pid" 2>/dev/null && wait "$slapd_pid" 2>/dev/null
    slapd_pid=""
}

slapd_modify() {
    printf '%s\n' "$1" | ldapmodify -x -H "$slapd_uri" -D "$slapd_admin" -w admin-pw >>"$slapd_dir/load.log" 2>&1
}

slapd_person() { # slapd_person NAME
    printf 'dn: uid=%s,ou=people,%s\nobjectClass: inetOrgPerson\nuid: %s\ncn: %s\nsn: %s\nuserPassword: %s-pw\n\n' \
        "$1" "$slapd_base" "$1" "$1" "$1" "$1"
}

slapd_tree() {
    printf 'dn: %s\nobjectClass: dcObject\nobjectClass: organization\ndc: school\no: school\n\n' "$slapd_base"
    for ou in people groups services; do
        printf 'dn: ou=%s,%s\nobjectClass: organizationalUnit\nou: %s\n\n' "$ou" "$slapd_base" "$ou"
    done
    printf 'dn: cn=proxy,ou=services,%s\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\ncn: proxy\nuserPassword: proxy-pw\n\n' "$slapd_base"
    for name in tom pia bo nils rex sam una vic liv ${slapd_more_people:-}; do slapd_person "$name"; done
    printf 'dn: cn=teachers,ou=groups,%s\nobjectClass: groupOfNames\ncn: teachers\n' "$slapd_base"
    for name in tom bo rex; do printf 'member: uid=%s,ou=people,%s\n' "$name" "$slapd_base"; done
    printf '\ndn: cn=pupils,ou=groups,%s\nobjectClass: groupOfNames\ncn: pupils\n' "$slapd_base"
    for name in pia bo una vic; do printf 'member: uid=%s,ou=people,%s\n' "$name" "$slapd_base"; done
    printf '\ndn: cn=staff,ou=groups,%s\nobjectClass: posixGroup\ncn: staff\ngidNumber: 500\nmemberUid: sam\n\n' "$slapd_base"
    printf 'dn: cn=librarians,ou=groups,%s\nobjectClass: groupOfUniqueNames\ncn: librarians\nuniqueMember: uid=liv,ou=people,%s\n\n' \
        "$slapd_base" "$slapd_base"
}
