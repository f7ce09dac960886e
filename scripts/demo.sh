#!/usr/bin/env bash
# Starts Orvenix on a demo: a throwaway PGPPATH with a demo key pair made by
# our pgp command, a sample reply that quotes an encrypted and a signed
# message from the demo key, and settings that point at them.  Everything
# is removed at the end; the reply is copied out first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="${ORVENIX_BIN:-$top/build-release/bin}"
pgp="$bin/pgp"
orvenix="$bin/orvenix"
for p in "$pgp" "$orvenix"; do
  [ -x "$p" ] || { echo "Build first: $p is missing (./run.sh builds it)." >&2; exit 1; }
done
command -v gpg >/dev/null || { echo "GnuPG (gpg) is needed for the demo." >&2; exit 1; }

# A short path: GnuPG keeps its agent's socket in the home when it can.
demo=$(mktemp -d /tmp/ovd-XXXXXX)
chmod 700 "$demo"
keys="$demo/p"
cleanup() {
  gpgconf --homedir "$keys" --kill all >/dev/null 2>&1 || true
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
mkdir -m 700 "$keys" "$demo/tmp" "$demo/cfg" "$demo/mail"

export PGPPATH="$keys" GNUPGHOME="$keys" TEMP="$demo/tmp" XDG_CONFIG_HOME="$demo/cfg"
demo_user="Demo User <demo@example.org>"

echo "Making the demo key pair (a few seconds)..."
PGPPASS= "$pgp" -kg 2048 "$demo_user" +batchmode >"$demo/keygen.log" 2>&1 ||
  { cat "$demo/keygen.log" >&2; echo "The demo key pair could not be made." >&2; exit 1; }

# The two messages the reply quotes, made with the demo key.
cd "$demo/mail"
printf 'Dear friend,\n\nthe meeting moved to Thursday at ten. Bring the papers.\n\nDemo\n' >secret.txt
printf 'This note is signed by Demo User, so you can tell it is genuine.\n' >signed.txt
PGPPASS= "$pgp" -esa secret.txt "Demo User" +batchmode +force >>"$demo/keygen.log" 2>&1
PGPPASS= "$pgp" -sat signed.txt +batchmode >>"$demo/keygen.log" 2>&1
[ -f secret.ASC ] && [ -f signed.ASC ] ||
  { cat "$demo/keygen.log" >&2; echo "The demo messages could not be made." >&2; exit 1; }
{
  printf 'Hello Demo,\r\n\r\nthanks for your two messages. You wrote:\r\n\r\n'
  sed -e 's/\r$//' -e 's/^/ DU> /' -e 's/$/\r/' secret.ASC
  printf '\r\nand:\r\n\r\n'
  sed -e 's/\r$//' -e 's/^/ DU> /' -e 's/$/\r/' signed.ASC
  printf '\r\nMy answer follows here.\r\n'
} >REPLY.ASC
rm -f secret.txt signed.txt secret.ASC signed.ASC

# Settings: a record that holds its first fields (editor, spell checker,
# public ring, PGP program); the fields behind them keep their defaults,
# the secret ring among them (PGPPATH/SECRING.PGP).
text_field() {  # an 80-byte text: length, characters, zeros
  local value=$1
  [ ${#value} -le 79 ] || { echo "Too long for a setting: $value" >&2; exit 1; }
  printf "\\$(printf '%03o' ${#value})%s" "$value"
  head -c $((79 - ${#value})) /dev/zero
}
first_program() {  # the first of the commands whose program is found
  local c word
  for c in "$@"; do
    word=${c%% *}
    [ -n "$word" ] || continue
    if command -v "$word" >/dev/null 2>&1; then
      echo "$(command -v "$word")${c#"$word"}"
      return
    fi
  done
  echo "/usr/bin/vi"
}
editor=$(first_program "${VISUAL:-}" "${EDITOR:-}" nano vim vi)
speller=$(first_program ispell hunspell "aspell -c")
case $speller in /usr/bin/vi) speller=/usr/bin/ispell ;; esac
pgp_setting=$pgp
if [ ${#pgp_setting} -gt 79 ]; then
  ln -s "$pgp" "$demo/pgp"
  pgp_setting="$demo/pgp"
fi
cfg="$demo/cfg/orvenix/ORVENIX.CFG"
mkdir -p "$(dirname "$cfg")"
{
  printf 'Orvenix configuration file\r\nThis is a binary file. Use Orvenixs setup to edit this!\r\n\032'
  printf '\230\001'  # the stored record: 408 bytes, little-endian
  text_field "$editor @F"
  text_field "$speller @F"
  text_field "$keys/PUBRING.PGP"
  text_field "$pgp_setting"
} >"$cfg"
chmod 600 "$cfg"

cat <<EOF

Orvenix demo
------------
The reply $demo/mail/REPLY.ASC
quotes an encrypted and a signed message from the demo key
"$demo_user", which has no pass phrase.

  Encrypt message          E and Enter, then "demo", or "?" to pick the key
  Decrypt message/Add key  D: the first quoted block decrypted in its place
  Verify signed message    V: PGP checks the first quoted block and waits
  Sign the message         S and Enter
  Quit and save            Esc; Alt-I shows the run's paths and files

Press Enter to start Orvenix.
EOF
read -r _ || true

run_orvenix() {
  set +e
  "$orvenix" "$demo/mail/REPLY.ASC"
  rc=$?
  set -e
}
run_orvenix
while :; do
  echo
  echo "Orvenix ended with exit code $rc. The reply is $demo/mail/REPLY.ASC."
  echo "  o  Orvenix again on the reply   g  gpg --decrypt the reply"
  echo "  v  show the reply                s  a shell with the demo keys (exit: back)"
  echo "  q  quit: the demo files are removed"
  printf 'Choice: '
  read -r choice || choice=q
  case $choice in
    o) run_orvenix ;;
    g) gpg --homedir "$keys" --batch --decrypt "$demo/mail/REPLY.ASC" || true ;;
    v) cat "$demo/mail/REPLY.ASC" 2>/dev/null || echo "(there is no reply)" ;;
    s) (cd "$demo/mail" && PS1='demo$ ' "${SHELL:-/bin/sh}" -i) || true ;;
    q|"") break ;;
  esac
done

if [ -f "$demo/mail/REPLY.ASC" ]; then
  kept=$(mktemp "${TMPDIR:-/tmp}/orvenix-demo-reply-XXXXXX")
  cp "$demo/mail/REPLY.ASC" "$kept"
  echo "The reply was left in $kept if you want to look at it."
else
  echo "There was no reply left."
fi
echo "The demo keys and files are removed."
exit 0
