// The colour configuration: a menu with one entry per slot of the colour
// table, each opening the colour chart (the character chart for the
// background fill character) on the slot's value, the monochrome question
// and the restore of the default colours.  Changes are made in place and
// apply to what is drawn from then on; nothing is saved here.
#pragma once

#include "config/config.h"

// Runs the menu until the user leaves it.  table is the colour table to
// edit (the run's Colors); defaults holds the 32 default values.  The
// monochrome answer goes to Config and to the screen layer's copy at once.
void ColorConfiguration(ColorTable& table, const ColorTable& defaults);
