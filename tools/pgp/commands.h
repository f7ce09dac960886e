// The commands of the pgp command; each returns the exit code.
#pragma once

#include <string>

#include "options.h"
#include "session.h"

int EncryptOrSign(Session& s, const Options& o);   // -e -s -c -a and their mixtures
int ReadFile(Session& s, const Options& o);        // pgp FILE
int KeyCommand(Session& s, const Options& o);      // -k...

// Shared by the commands.

// Asks before an existing output is replaced; false when it must not be.
bool MayWriteOutput(const std::string& path, bool& replace);
// Adds the keys of a key file's data to the public ring; `ask` asks first.
int AddKeys(Session& s, const Bytes& data, const std::string& from, bool ask);
// One key's lines in PGP's key listing.
std::string KeyListing(const KeyBlock& key, bool fingerprint);
std::string KeyListingHeader();
// Reports the signature results of a gpg run; false when a signature was
// bad or could not be checked.
bool ReportSignatures(Session& s, const RunResult& r);
