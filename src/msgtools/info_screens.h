// The two information boxes: about the program, and about this run.
#pragma once

#include <cstdint>
#include <string>

// The about box, until a key or a click.
void ShowAbout();
// The run's paths, files, heap and disk, until a key or a click; refused
// with a beep while it is open (it is Alt-I's handler).
void ShowDebugInfo();

// "12.50mb (87.25% used)": free space in MB and the share in use, two
// decimals each.
std::string DiskSpaceText(uint64_t size, uint64_t free);
// The build date as month/day/year from a compiler date ("Dec 22 2025").
std::string BuildDateText(const char* compilerDate);

void ResetInfoScreens();
