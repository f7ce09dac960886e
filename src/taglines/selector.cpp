#include "taglines/selector.h"

// Not there yet: offers nothing.
void SelectTagline(const std::string&, bool) {}
