// The group list on any file: what loads is saved and loads back the same,
// and every group it holds is found by its name.
#include "fuzz_support.h"
#include "groups/grouplist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine();
  static const std::string file = FuzzPath("GRPLIST.CFG");
  FuzzWriteFile(file, data, size);
  FreeGroups();
  FUZZ_CHECK(LoadGroups(file));
  const std::string loaded = GroupFileBytes();
  // Only a group the file cut short gains a byte: its closing 0.
  FUZZ_CHECK(loaded.size() <= size + 1);
  for (const Group* g = GroupStore.First; g; g = g->Next) FUZZ_CHECK(FindGroup(g->Name));

  FUZZ_CHECK(SaveGroups(file));
  FreeGroups();
  FUZZ_CHECK(LoadGroups(file));
  FUZZ_CHECK(GroupFileBytes() == loaded);
  FreeGroups();
  return 0;
}
