#!/bin/sh
# Makes the throw-away certificates of the local HTTPS test server in DIR (once):
# a CA, a server certificate for IP 127.0.0.1 signed by it, one for another host,
# an expired one, and a self-signed one. Keys are made here, never committed.
set -eu
DIR=${1:?usage: make-test-certs.sh DIR}
[ -f "$DIR/complete" ] && exit 0
mkdir -p "$(dirname "$DIR")"
WORK=$(mktemp -d "$DIR.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
SSL="openssl"
$SSL req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Quorvane Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
$SSL req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ip.ext
printf 'subjectAltName=DNS:wrong.example\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > wrong.ext
$SSL x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile ip.ext -out server.pem 2>/dev/null
# Qt also matches the common name: the wrong host's must differ too.
$SSL req -new -key server.key -out wrong.csr -subj "/CN=wrong.example" 2>/dev/null
$SSL x509 -req -in wrong.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile wrong.ext -out wronghost.pem 2>/dev/null
$SSL req -x509 -key server.key -out selfsigned.pem -days 3650 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
# Back-dated validity needs "openssl ca".
mkdir -p ca/new
: > ca/index.txt
echo 1000 > ca/serial
cat > ca.cnf <<CNF
[ca]
default_ca = test
[test]
dir = ca
database = ca/index.txt
new_certs_dir = ca/new
serial = ca/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
[ext]
subjectAltName = IP:127.0.0.1
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
CNF
$SSL ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -out expired.pem -notext \
  -startdate 20200101000000Z -enddate 20200201000000Z -extensions ext 2>/dev/null
rm -rf ca ca.cnf ca.srl server.csr wrong.csr ip.ext wrong.ext
touch complete
chmod 700 "$WORK"
cd /
# Another run may have finished first: its folder stands, ours is dropped.
mv -T "$WORK" "$DIR" 2>/dev/null || [ -f "$DIR/complete" ]
