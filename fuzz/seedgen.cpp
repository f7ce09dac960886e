// Writes the seeds that our own code makes into the corpus folder given:
// PGP 2.x rings as PGP 2.x wrote them (built with the tests' packet
// builders), settings files and a group list as the program saves them.
//   fuzz_seedgen fuzz/corpus
#include <cstdio>
#include <string>

#include "config/config.h"
#include "fuzz_support.h"
#include "groups/grouplist.h"
#include "ring_packets.h"
#include "run/runstate.h"

namespace {

// Two PGP 2.x keys: certificate, trust, user ids each with its trust and
// signatures (a public ring); the secret ring carries no signatures.
std::string Pgp2Ring(bool secret) {
  using namespace ring;
  Ring r;
  AddV3Key(r, 794567102, 1024, 0x12ABC345, secret);
  AddTrust(r);
  AddUserId(r, "jane doe <jane@doe.org>");
  AddTrust(r);
  if (!secret) {
    AddSig(r);
    AddTrust(r);
  }
  AddUserId(r, "Ren\x82 L\x82vy <0xabc@cafe.fr>");
  AddTrust(r);
  AddV3Key(r, 0, 512, 0x0000ABCD, secret, 0);
  AddTrust(r);
  AddUserId(r, "John Smith <js@smith.com>");
  AddTrust(r);
  if (!secret) AddSig(r, 120);
  return r.Bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_seedgen CORPUS-FOLDER\n");
    return 2;
  }
  const std::string corpus = argv[1];
  FuzzMachine();
  FuzzWriteFile(corpus + "/keyring/pgp2-pubring.pgp", Pgp2Ring(false));
  FuzzWriteFile(corpus + "/keyring/pgp2-secring.pgp", Pgp2Ring(true));
  FuzzWriteFile(corpus + "/pgp_packets/pgp2-pubring.pgp", Pgp2Ring(false));

  // The defaults as saved, and a file of an older, shorter record whose
  // colour table follows at once.
  ResetProgramState();
  Run.PgpPath = "/home/jane/.pgp/";
  Run.HomeDir = "/home/jane/";
  SetConfigDefaults(Config, Colors);
  Config.SetEditorCommand("/usr/bin/vi @F");
  Config.SetSpellCommand("/usr/bin/ispell @F");
  const std::string saved = corpus + "/config/defaults.cfg";
  if (!SaveConfig(saved)) return 1;
  std::string bytes = FuzzReadFile(saved);
  std::string older = bytes.substr(0, 660) + bytes.substr(ConfigRecordSize);
  older[86] = char(660 & 0xFF);
  older[87] = char(660 >> 8);
  FuzzWriteFile(corpus + "/config/older.cfg", older);

  // A group list as the group menu saves it.
  FreeGroups();
  AddGroup("Friends");
  AddGroupMember("Jane Doe <jane@example.org>");
  AddGroupMember("0x1234ABCD");
  AddGroup("Work people");
  AddGroupMember("bob");
  AddGroup("Empty");
  const std::string groups = GroupFileBytes();
  FuzzWriteFile(corpus + "/groups/grplist.cfg", groups);
  FreeGroups();
  return 0;
}
