/*
 * Turns the command line into an Options record in one pass from left to right, then refuses
 * combinations that contradict each other. ParseOptions sorts each argument into a plain argument,
 * a "+" setting, which ParseSetting handles, or a cluster of option letters. The first problem
 * ends the pass with false and a message in `error`; the record may then be partly filled and is
 * not meant for use.
 */
#include "options.h"

#include "common.h"

namespace {

bool ParseSetting(const std::string& arg, Options& o, std::string& error) {
  std::string text = arg.substr(1);
  size_t eq = text.find('=');
  // Only the name is upper-cased, the value keeps its case: "+PubRing=my.pgp" gives PUBRING and
  // "my.pgp". Without '=' the whole text is the name.
  std::string name = ToUpperAscii(text.substr(0, eq));
  bool hasValue = eq != std::string::npos;
  std::string value = hasValue ? text.substr(eq + 1) : "";
  bool flag = false;
  if (name == "PUBRING" || name == "SECRING") {
    if (!hasValue || value.empty()) {
      error = "The option '" + Shown(arg) + "' needs a file name.";
      return false;
    }
    (name == "PUBRING" ? o.PubRing : o.SecRing) = value;
    return true;
  }
  if (name == "TMP") {
    if (!hasValue || value.empty()) {
      error = "The option '" + Shown(arg) + "' needs a directory.";
      return false;
    }
    o.TmpDir = value;
    return true;
  }
  if (name == "BATCHMODE" || name == "FORCE" || name == "ARMOR" || name == "TEXTMODE" ||
      name == "CLEARSIG") {
    // A setting without '=' arrives here as an empty value, and ParseSwitch decides what that
    // means.
    if (!ParseSwitch(value, flag)) {
      error = "Bad value in option '" + Shown(arg) + "'.";
      return false;
    }
    if (name == "BATCHMODE") o.Batch = flag;
    if (name == "FORCE") o.Force = flag;
    // ARMOR and TEXTMODE can only switch on, so a false value does not cancel an -a or -t given
    // elsewhere. The other three take the value as given, and the last one wins.
    if (name == "ARMOR" && flag) o.Armor = true;
    if (name == "TEXTMODE" && flag) o.Text = true;
    if (name == "CLEARSIG") o.ClearSig = flag;
    return true;
  }
  // Settings of PGP 2.6 that change nothing here.
  if (name == "VERBOSE" || name == "LANGUAGE" || name == "COMPRESS" || name == "SHOWPASS" ||
      name == "KEEPBINARY" || name == "INTERACTIVE" || name == "CHARSET" ||
      name == "PAGER" || name == "COMMENT" || name == "ARMORLINES" || name == "COMPLETES_NEEDED" ||
      name == "MARGINALS_NEEDED" || name == "CERT_DEPTH" || name == "BAKRING" || name == "MYNAME")
    return true;
  error = "Unrecognized option '" + Shown(arg) + "'.";
  return false;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  o = Options();
  bool onlyArgs = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An empty argument and a lone "-" count as plain arguments; -kx needs this, since "" there
    // stands for all keys.
    if (onlyArgs || arg.size() < 2 || (arg[0] != '-' && arg[0] != '+')) {
      o.Args.push_back(arg);
      continue;
    }
    // The first "--" is dropped; a second one lands in Args like any other argument.
    if (arg == "--") {
      onlyArgs = true;
      continue;
    }
    if (arg[0] == '+') {
      if (!ParseSetting(arg, o, error)) return false;
      continue;
    }
    for (size_t k = 1; k < arg.size(); ++k) {
      // Setting bit 0x20 turns 'E' (0x45) into 'e' (0x65) and leaves small letters alone.
      char c = char(arg[k] | 0x20);  // letters in any case
      switch (c) {
        case 'e': o.Encrypt = true; break;
        case 's': o.Sign = true; break;
        case 'a': o.Armor = true; break;
        case 't': o.Text = true; break;
        case 'c': o.Conventional = true; break;
        case 'h': o.Help = true; break;
        case 'u':
          if (i + 1 >= argc) {
            error = "The option -u needs a user ID.";
            return false;
          }
          // The user id is the next argument, even one that starts with '-', and the outer index
          // moves past it. The cluster then goes on: "-us bob" sets the user to bob and also
          // signs.
          o.LocalUser = argv[++i];
          o.HaveLocalUser = true;
          break;
        case 'k': {
          // The rest of the cluster is the command, so the 'a' of "-kxa" belongs to "XA" and does
          // not set Armor. A bare "-k" leaves an empty rest, which is not in the list and is
          // refused.
          std::string rest = ToUpperAscii(arg.substr(k + 1));
          static const char* commands[] = {"G", "R", "E", "V", "VC", "C", "S", "RS", "A", "X", "XA"};
          bool known = false;
          for (const char* cmd : commands) known = known || rest == cmd;
          if (!known) {
            error = "Unknown key command '" + Shown(arg) + "'.";
            return false;
          }
          // Back to small letters, the form that Run compares KeyCommand with.
          for (char& ch : rest) ch = char(ch | 0x20);
          o.KeyCommand = rest;
          // The break below leaves only the switch; this ends the loop over the cluster, whose
          // letters are used up.
          k = arg.size();
          break;
        }
        default:
          error = "Unknown option '" + Shown(arg) + "'.";
          return false;
      }
    }
  }
  // Checked after the loop because options may come in any order: "-e -kv" and "-kv -e" are both
  // refused. Armor and Text may stand beside a key command.
  if (!o.KeyCommand.empty() && (o.Encrypt || o.Sign || o.Conventional)) {
    error = "Key commands can't be combined with -e, -s or -c.";
    return false;
  }
  if (o.Encrypt && o.Conventional) {
    error = "-e and -c can't be combined.";
    return false;
  }
  return true;
}

// The text is a string literal, so callers may keep the pointer and must not free it.
const char* UsageText() {
  return "Usage:\n"
         "  pgp -e[s][a][t] textfile userid...   encrypt (and sign) for the users\n"
         "  pgp -s[a][t] textfile [-u myid]      sign (-sat: clear-signed)\n"
         "  pgp -c[a][t] textfile                encrypt with a pass phrase only\n"
         "  pgp -a[t] file                       ASCII armour a file\n"
         "  pgp file                             decrypt, check a signature or add keys\n"
         "  pgp -kg [bits [userid]]              generate a key pair\n"
         "  pgp -ka keyfile [keyring]            add keys to the key ring\n"
         "  pgp -kx[a] userid keyfile [keyring]  extract keys (\"\" for all) into keyfile\n"
         "  pgp -kv[c] [userid [keyring]]        view keys (c: with fingerprints)\n"
         "  pgp -kc [userid [keyring]]           check the signatures on keys\n"
         "  pgp -kr userid [keyring]             remove a key or a user ID\n"
         "  pgp -ke userid [keyring]             edit a user ID, pass phrase or trust\n"
         "  pgp -ks userid [-u myid] [keyring]   sign a key\n"
         "  pgp -krs userid [keyring]            remove signatures from a key\n"
         "Settings: +batchmode +force +PubRing=file +SecRing=file +TMP=directory;\n"
         "\"--\" ends the options.\n"
         "Files: PGPPATH/PUBRING.PGP and PGPPATH/SECRING.PGP, or a GnuPG home's own\n"
         "pubring.kbx or pubring.gpg (PGPPATH: $HOME/.pgp, else the GnuPG home);\n"
         "PGPPATH/config.txt.\n"
         "The pass phrase is asked for, or taken from PGPPASS.\n";
}
