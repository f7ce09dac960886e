#!/usr/bin/env bash
# Makes the seeds of fuzz/corpus that come from programs again: the rings,
# armour and signed or encrypted messages gpg makes (with a throwaway home
# and throwaway keys), and the PGP 2.x rings and settings files our own code
# writes (fuzz_seedgen).  The hand-written seeds (terminal input, tagline
# and signature files) are left as they are.  Run it after a change of
# format, then look at what changed before committing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
corpus="$top/fuzz/corpus"
"$top/fuzz/run.sh" --build
"$top/build-fuzz/bin/fuzz_seedgen" "$corpus"

home=$(mktemp -d)
trap 'gpgconf --homedir "$home" --kill all 2>/dev/null || true; rm -rf "$home"' EXIT
gpg() { command gpg --homedir "$home" --batch --quiet --pinentry-mode loopback --passphrase seed "$@"; }
gpg --quick-gen-key "Jane Doe <jane@example.org>" ed25519 sign never
jane=$(gpg --list-keys --with-colons "Jane Doe" | awk -F: '$1 == "fpr" { print $10; exit }')
gpg --quick-add-key "$jane" cv25519 encr never
gpg --quick-add-uid "$jane" "Jane D. <jd@example.net>"
gpg --quick-gen-key "Bob Smith <bob@example.com>" rsa2048 default never

gpg --export >"$corpus/keyring/gpg-pubring.pgp"
cp "$home/pubring.kbx" "$corpus/keyring/gpg-pubring.kbx"
gpg --export-secret-keys "Jane Doe" >"$corpus/keyring/gpg-secring.pgp"
gpg --export-secret-subkeys "Jane Doe" >"$corpus/keyring/gpg-stubs.pgp"
cp "$corpus/keyring/gpg-pubring.pgp" "$corpus/keyring/gpg-stubs.pgp" "$corpus/pgp_packets/"
gpg --armor --export "Jane Doe" >"$corpus/pgp_armor/public-key.asc"

text="$home/note.txt"
printf 'Meet me at noon.\n- by the old mill\n' >"$text"
gpg --clearsign -u jane@example.org -o "$home/signed.asc" "$text"
gpg --armor --encrypt --trust-model always -r jane@example.org -o "$home/encrypted.asc" "$text"
cp "$home/signed.asc" "$corpus/pgp_armor/signed.asc"
cp "$home/encrypted.asc" "$corpus/pgp_armor/encrypted.asc"

# As a reply editor quotes them, with the armour lines mail software
# altered; one with CR LF line ends.
{
  printf 'Hi, you wrote:\n\n'
  sed -e 's/^/ JD> /' -e '1s/-----BEGIN/___--BEGIN/' -e 's/^ JD> -----BEGIN PGP SIG/ JD> -!---BEGIN PGP SIG/' \
    "$home/signed.asc"
  printf '\nBye\n'
} >"$corpus/armour/quoted-signed.txt"
{
  printf 'Jane wrote:\r\n'
  sed -e 's/^/> /' -e 's/$/\r/' "$home/encrypted.asc"
} >"$corpus/armour/quoted-encrypted.txt"
cp "$corpus/armour/quoted-signed.txt" "$corpus/armour/quoted-encrypted.txt" "$corpus/viewlines/"
echo "Seeds made in $corpus."
