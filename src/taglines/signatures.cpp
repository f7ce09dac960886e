#include "taglines/signatures.h"

// Not there yet: appends nothing.
void AppendSignature(bool) {}
