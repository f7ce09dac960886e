/*
 * Holds the one global run state, puts it back to its defaults, and copies the machine's clock
 * into it field by field.
 */
#include "run/runstate.h"

#include "platform/machine.h"

RunState Run;

void ResetRunState() { Run = RunState(); }

void ReadCurrentDateTime() {
  MachineTime now;
  M().GetTime(now);
  CurrentDateTimeRecord& t = Run.CurrentDateTime;
  t.Year = now.Year;
  t.Month = now.Month;
  t.Day = now.Day;
  t.Hour = now.Hour;
  t.Minute = now.Minute;
  t.Second = now.Second;
  t.DayOfWeek = now.DayOfWeek;
  t.Hundredths = now.Hundredths;
}
