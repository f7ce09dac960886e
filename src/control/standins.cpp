/*
 * Both calls return at once and leave the message untouched.
 */
#include "control/standins.h"

void AppendSignature(bool) {}

void SelectTagline(const std::string&, bool) {}
